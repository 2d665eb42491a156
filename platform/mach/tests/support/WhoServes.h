#pragma once
// The Mach tests' round trip that tells who serves a name: look the name up, send its server a
// "who" message with a reply right, and read the pid its answer carries. The tests ask it in
// their own process and through the peer program, as another user.
#include <mach/mach.h>
#include <servers/bootstrap.h>

#include <cstring>
#include <string>

namespace moxicam::test {

// The message that asks a served port who it is, and the answer's id, which carries its pid.
constexpr mach_msg_id_t kWhoServesRequest = 1006;
constexpr mach_msg_id_t kWhoServesAnswer = 1106;

// "pid PID" of the server that answers a look-up of `name`, "unknown" when the look-up fails,
// or "error CODE" when the server does not answer in time or answers something else.
inline std::string whoServes(const std::string& name) {
  mach_port_t server = MACH_PORT_NULL, answers = MACH_PORT_NULL;
  if (bootstrap_look_up(bootstrap_port, name.c_str(), &server) != BOOTSTRAP_SUCCESS) return "unknown";
  mach_port_allocate(mach_task_self(), MACH_PORT_RIGHT_RECEIVE, &answers);
#pragma pack(push, 4)
  struct {
    mach_msg_header_t header;
    int32_t pid;
    uint8_t spare[64];
  } message{};
#pragma pack(pop)
  message.header.msgh_bits = MACH_MSGH_BITS(MACH_MSG_TYPE_COPY_SEND, MACH_MSG_TYPE_MAKE_SEND_ONCE);
  message.header.msgh_remote_port = server;
  message.header.msgh_local_port = answers;
  message.header.msgh_id = kWhoServesRequest;
  message.header.msgh_size = sizeof message.header;
  mach_msg_return_t status = mach_msg(&message.header, MACH_SEND_MSG | MACH_SEND_TIMEOUT,
                                      sizeof message.header, 0, MACH_PORT_NULL, 5000, MACH_PORT_NULL);
  if (status == MACH_MSG_SUCCESS)
    status = mach_msg(&message.header, MACH_RCV_MSG | MACH_RCV_TIMEOUT, 0, sizeof message, answers, 10000,
                      MACH_PORT_NULL);
  mach_port_deallocate(mach_task_self(), server);
  mach_port_destroy(mach_task_self(), answers);
  if (status != MACH_MSG_SUCCESS) return "error " + std::to_string(status);
  if (message.header.msgh_id != kWhoServesAnswer)
    return "error answer " + std::to_string(message.header.msgh_id);
  return "pid " + std::to_string(message.pid);
}

}  // namespace moxicam::test
