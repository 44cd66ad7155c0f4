#!/usr/bin/env bash
# Writes the seed corpora of the text parsers in fuzz/corpus/ (small files,
# committed): the folders named in `written` below, each made anew. The seeds of the
# media readers (the other folders there) are committed files of their own, which
# this script leaves alone. Run it again after a change here; libFuzzer grows its own
# working copy from these seeds.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
fixtures="$here/../tests/fixtures"
out="$here/corpus"

seed() { # target, name, printf format and arguments
  local target=$1 name=$2; shift 2
  mkdir -p "$out/$target"
  # shellcheck disable=SC2059
  printf -- "$@" >"$out/$target/$name"
}

# UTF-16 of a UTF-8 text, with its byte-order mark.
utf16() { # text, LE|BE, file
  { [ "$2" = LE ] && printf '\xff\xfe' || printf '\xfe\xff'; printf '%s' "$1" | iconv -f UTF-8 -t "UTF-16$2"; } >"$3"
}

written=(done_file udp_settings udp_answer xml_printer command_line)
for target in "${written[@]}"; do rm -rf "${out:?}/$target"; done
mkdir -p "$out/done_file"

# Done files: the paths of the fixtures in each encoding the reader knows.
paths=$(for f in "$fixtures"/*.*; do printf '/media/in/%s\r\n' "$(basename "$f")"; done)
seed done_file utf8-crlf '%s' "$paths"
seed done_file utf8-bom '\xef\xbb\xbf%s' "$paths"
seed done_file utf8-lf-mixed '/a/b.mkv\n\n/a/c d.avi\r\r\n/a/\xc3\xa9t\xc3\xa9.ogm\n/a/\xf0\x9f\x8e\xac.mp4'
seed done_file invalid-utf8 '/a/\xff\xfe.mkv\r\n/a/\xc3.avi\r\n/a/\xed\xa0\x80.ogm\r\n'
utf16 "$paths" LE "$out/done_file/utf16le"
utf16 "$paths" BE "$out/done_file/utf16be"
utf16 $'/a/\xc3\xa9.mkv\r\n/b/\xf0\x9f\x8e\xac.avi\r\n' LE "$out/done_file/utf16le-supplementary"
seed done_file utf16le-lone-surrogates '\xff\xfe/\x00a\x00\x00\xd8\r\x00\n\x00\x00\xdc/\x00b\x00\x00\xd8'
seed done_file utf16be-odd-length '\xfe\xff\x00/\x00a\x00\r\x00\n\x00'

# UDP settings files.
key=000102030405060708090a0b0c0d0e0f
iv=101112131415161718191A1B1C1D1E1F
riv=f0e0d0c0b0a090807060504030201000
seed udp_settings plain 'init_key = %s\ninit_iv = %s\nreport_iv = %s\n' $key $iv $riv
seed udp_settings commented-crlf '# kestro\r\n\r\n\tinit_iv\t=\t%s \r\n  report_iv=%s\r\n# key:\r\ninit_key =%s\r\n' $iv $riv $key
seed udp_settings twice 'init_key = %s\ninit_key = %s\ninit_iv = %s\nreport_iv = %s\n' $key $key $iv $riv
seed udp_settings missing 'init_key = %s\ninit_iv = %s\n' $key $iv
seed udp_settings short-value 'init_key = 00\ninit_iv = %s\nreport_iv = %s' $iv $riv
seed udp_settings unknown-name 'init_key = %s\ninit_iv = %s\nreport_iv = %s\nsession = 1\n' $key $iv $riv

# UDP answers: a control byte (1 = cut, 2 = genuine proof) and the datagram.
answer() { # name, control byte, datagram length
  mkdir -p "$out/udp_answer"
  { printf "\\x$2"; head -c "$3" "$fixtures/random.bin"; } >"$out/udp_answer/$1"
}
answer session-genuine 02 32
answer session-genuine-long 02 48
answer session-wrong-proof 00 32
answer session-short 02 31
answer report-reply 00 1
answer empty 00 0
answer cut 01 1024

# XML helpers: texts as files bring them (tag and title texts of the fixtures and
# the hostile ones). The harness reads a call list from any bytes.
mkdir -p "$out/xml_printer"
head -c 600 "$fixtures/mp3-id3v2.mp3" >"$out/xml_printer/mp3-tag"
head -c 600 "$fixtures/mkv-h264-vorbis-srt.mkv" >"$out/xml_printer/mkv-header"
seed xml_printer markup 'a&b|c\r\nd <title>]]></title> ]]]]> <![CDATA[x]]>'
seed xml_printer cdata-ends ']]>]]>]]]>>]]'
seed xml_printer utf8 '\xc3\xa9t\xc3\xa9 \xf0\x9f\x8e\xac \xff\xfe \x01\x1f\t'

# Command lines, one argument per line.
seed command_line detailed '/media/in\n'
seed command_line all-hashes '-a\n-log:run.log\n-done:done.txt\n-exp:links.txt\n/media/in\n'
seed command_line letters '-a1e\n-cinmtuvw\n-sx\n-ly\nfile.mkv\n'
seed command_line words '-ext:mkv,avi\n-bsize:1024:8\n-tout:30:6\n-ms:60000\n-port:4000\n/m\n'
seed command_line autocreq '-ac:user:apikey\n-host:api.example\n-o\n/m\n'
seed command_line mp3 '-9\n-h\n/m\n'
seed command_line bad-values '-bsize:64:8\n-tout:19:6\n-ms:10\n-ac:ab:key\n/m\n'
seed command_line delete '-z\n/m\n'
seed command_line help '-a\n'
