#!/usr/bin/env bash
# Points every use of the standard's stop words at the project's own header:
# std::stop_token, std::stop_source, std::stop_callback, std::jthread and
# std::nostopstate become orvex::..., and #include <stop_token> becomes
# #include "settings/stop_token.h" (added to files that use the words without
# it). Rewritten lines that grow past the column limit are re-wrapped by
# clang-format (those lines only). A mechanical rewrite: run it after merging
# code written against the standard's names, then build. Running it twice
# changes nothing.
#
#   scripts/use-project-stop-words.sh [FILE...]   (default: every tracked .cpp and .h)
set -euo pipefail
cd "$(dirname "$0")/.."
header=settings/stop_token.h

if [ $# -gt 0 ]; then
  files=("$@")
else
  mapfile -t files < <(git ls-files '*.cpp' '*.h')
fi

python3 - "$header" "${files[@]}" <<'EOF'
import re
import shutil
import subprocess
import sys

header, files = sys.argv[1], sys.argv[2:]
words = re.compile(r'\bstd::(stop_token|stop_source|stop_callback|jthread|nostopstate)\b')
used = re.compile(r'\borvex::(stop_token|stop_source|stop_callback|jthread|nostopstate)\b')
include_line = f'#include "{header}"'
column_limit = 110
clang_format = shutil.which('clang-format')

for name in files:
    if name == header:
        continue
    with open(name) as f:
        text = f.read()
    new = words.sub(r'orvex::\1', text)
    lines = [l for l in new.split('\n') if l.strip() != '#include <stop_token>']
    if used.search(new) and include_line not in lines:
        includes = [i for i, l in enumerate(lines) if l.startswith('#include ')]
        quoted = [i for i in includes if lines[i].startswith('#include "')]
        if quoted and quoted[-1] > includes[0]:
            lines.insert(quoted[-1] + 1, include_line)  # at the end of the project's includes
        elif includes:
            lines[includes[-1] + 1:includes[-1] + 1] = ['', include_line]
        else:
            lines[0:0] = [include_line, '']
    new = '\n'.join(lines)
    if new != text:
        with open(name, 'w') as f:
            f.write(new)
        print('rewrote', name)
        long_lines = [f'--lines={n}:{n}' for n, l in enumerate(lines, 1)
                      if len(l) > column_limit and used.search(l)]
        if long_lines and clang_format:
            subprocess.run([clang_format, '-i', *long_lines, name], check=True)
EOF
