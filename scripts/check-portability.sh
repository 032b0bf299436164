#!/usr/bin/env bash
# Fails when code outside its one place uses something that exists on only
# one of the systems the program is built for (Linux with GCC's library,
# macOS with LLVM's libc++):
# - Linux-only (or macOS-only) system calls, flags and paths: only
#   settings/platform.cpp may use them, with both systems' forms side by side;
# - the standard library's stop words (std::stop_token, std::jthread, ...),
#   which libc++ lacks: only settings/stop_token.h names them; everything else
#   uses orvex::stop_token and friends (scripts/use-project-stop-words.sh
#   rewrites code that does not).
# Looks at every tracked C++ file, the simulator, tests, benchmarks and fuzz
# targets included.
set -euo pipefail
cd "$(dirname "$0")/.."

platform_seam=settings/platform.cpp
stop_header=settings/stop_token.h

# Names that one of the two systems lacks. Linux: atomic close-on-exec and
# no-signal flags, accept4/pipe2/dup3, the /proc file system, epoll,
# inotify, the *fd descriptors, sendfile/splice, memfd, Linux headers.
# macOS: SO_NOSIGPIPE, _NSGetExecutablePath, kqueue, the mach headers.
system_names='\b(SOCK_CLOEXEC|SOCK_NONBLOCK|MSG_NOSIGNAL|MSG_MORE|TCP_CORK|accept4|pipe2|dup3|epoll_[a-z_]+|inotify_[a-z_]+|eventfd|signalfd|timerfd_[a-z]+|sendfile|memfd_create|O_TMPFILE|O_PATH|prctl|gettid|getauxval|sched_getaffinity|SO_NOSIGPIPE|_NSGetExecutablePath|kqueue|kevent)\b|/proc/self|/proc/[0-9]|#include <(linux|asm|mach-o|mach)/|#include <sys/(epoll|inotify|eventfd|signalfd|timerfd|sendfile|prctl|sysinfo|event)\.h>'
stop_names='\bstd::(stop_token|stop_source|stop_callback|jthread|nostopstate)\b|#include <stop_token>'

# Tests whose system-specific part is built on Linux only (behind
# #ifdef __linux__), with the reason:
# - the SVG import test watches with inotify that the import opens no file.
linux_only_tests=(tests/job/svg/test_svg_as_inkscape_draws_it.cpp)

status=0
report() {  # report WHAT PATTERN ALLOWED_FILE [MORE_ALLOWED_FILES...]
  local what=$1 pattern=$2 hits
  shift 2
  local allowed=("$@")
  hits=$(git ls-files -z '*.cpp' '*.h' '*.hpp' '*.cc' | grep -zv -x -F "${allowed[@]/#/-e}" |
         xargs -0 grep -nE "$pattern" -- 2>/dev/null || true)
  if [ -n "$hits" ]; then
    echo "check-portability: $what outside ${allowed[*]}:" >&2
    echo "$hits" >&2
    status=1
  fi
}
report "system-specific calls" "$system_names" "$platform_seam" "${linux_only_tests[@]}"
report "the standard's stop words (use settings/stop_token.h)" "$stop_names" "$stop_header"

if [ $status -eq 0 ]; then echo "check-portability: ok"; fi
exit $status
