# Run as a test: cmake -DSOURCE_DIR=<tree> -P CheckPlatformRootUse.cmake
# The system's own code, and the programs that stand for the operating system, find the system
# root, the user's home and their Library folders through platform API (NSHomeDirectory,
# NSFileManager, FSFindFolder), as code on a Mac does: none of them includes the private
# header that says where this layer keeps them. Their tests may, to arrange the machine.
set(checked
  app CocoaGL CocoaQZ CoreG CoreX DodidI install-helper IOSurfaceSharing NQFoundationCMIO
  NQFoundationCoreAudio QVDigitizer URequirements UVideoFrameBuffer WithRequirements
  platform/CoreMediaIO/host platform/CoreAudio/server platform/CoreAudio/host)
set(offenders)
foreach(folder ${checked})
  file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/${folder}/*.cpp ${SOURCE_DIR}/${folder}/*.h)
  foreach(source ${sources})
    # A test arranges the machine; the component host is a program of the system's.
    if(source MATCHES "/tests/" AND NOT source MATCHES "^QVDigitizer/tests/host/")
      continue()
    endif()
    file(STRINGS ${SOURCE_DIR}/${source} includes REGEX "#include [<\"]CFPlatform/CFPlatformRoot\\.h[>\"]")
    if(includes)
      list(APPEND offenders ${source})
    endif()
  endforeach()
endforeach()
if(offenders)
  list(JOIN offenders "\n  " listed)
  message(FATAL_ERROR "these reach the system root, home or runtime folders through the private "
                      "CFPlatform/CFPlatformRoot.h instead of platform API:\n  ${listed}")
endif()
