#!/bin/sh
# Strips a packaged program as Debian's own packaging does: its symbols and
# debugging sections, and the compilers' notes, which lintian counts as
# sections a program does not need
exec strip --remove-section=.comment --remove-section=.note "$@"
