# The sanitizers' run-time settings, shared by tools/sanitize and tools/fuzz; source it from the
# root of the clone.

suppressions="$(pwd)/tools/sanitizers"
# The leak checker of clang 14 guesses where a thread's dynamic TLS block starts from its
# address; glibc 2.36 mallocs those blocks, and one that lands 16 bytes into a page is read
# through a header it does not have, so the check at exit scans from address 0x1ad0 and crashes
# (seen with Mesa's shader cache in use). The blocks are heap chunks reachable from the thread's
# own descriptor, so the leak check still reaches what they hold without that guess.
export ASAN_OPTIONS="detect_leaks=1:intercept_tls_get_addr=0"
export LSAN_OPTIONS="suppressions=$suppressions/leaks.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$suppressions/thread.supp"
