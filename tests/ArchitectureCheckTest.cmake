# Cases of tools/check-architecture.cmake on small trees: a tree that follows its graph
# passes, and each kind of break fails with a line that names it.
#   cmake -DCHECK=<check-architecture.cmake> -DWORK=<scratch folder> -P ArchitectureCheckTest.cmake
cmake_minimum_required(VERSION 3.25)

set(graphDoc "# Test tree\n\n```graph\nplatform ->\nhash -> platform\nmatroska -> platform\nmedia -> platform, matroska\nreport -> media, platform\ndriver -> platform, hash, media, report\n```\n")
set(goodLinks "platform|kestro_platform|STATIC_LIBRARY|
hash|kestro_hash|STATIC_LIBRARY|kestro_platform
media|kestro_media|STATIC_LIBRARY|kestro_platform
report|kestro_report|STATIC_LIBRARY|kestro_media,kestro_platform,PkgConfig::TINYXML
driver|kestro_driver|STATIC_LIBRARY|kestro_hash,kestro_report
")

function(make_tree dir links)
  file(REMOVE_RECURSE ${dir})
  file(WRITE ${dir}/ARCHITECTURE.md "${graphDoc}")
  file(WRITE ${dir}/platform/Text.h "#pragma once\n#include <string>\n#include <sys/stat.h>\n")
  file(WRITE ${dir}/hash/Md5.cpp "#include \"hash/Md5.h\"\n#include \"platform/Text.h\"\n")
  file(WRITE ${dir}/hash/Md5.h "#pragma once\n")
  file(WRITE ${dir}/media/FileInfo.h "#pragma once\n#include \"platform/Text.h\"\n")
  file(WRITE ${dir}/report/Creq.cpp "#include <tinyxml.h>\n#include \"media/FileInfo.h\"\n#include \"platform/Text.h\"\n")
  file(WRITE ${dir}/driver/Loop.cpp "#include \"hash/Md5.h\"\n  #include \"report/Creq.h\"\n")
  file(WRITE ${dir}/tests/media/FileInfoTest.cpp "#include \"media/FileInfo.h\"\n#include \"tests/support/TestSupport.h\"\n")
  file(WRITE ${dir}/link-graph.txt "${links}")
endfunction()

set(failures "")
# name, expected result (pass/fail), expected output regex, file to add ("path=text"), links
function(run_case name expect regex addition links)
  set(dir ${WORK}/${name})
  make_tree(${dir} "${links}")
  if(addition)
    string(FIND "${addition}" "=" at)
    string(SUBSTRING "${addition}" 0 ${at} path)
    math(EXPR at "${at} + 1")
    string(SUBSTRING "${addition}" ${at} -1 text)
    file(WRITE ${dir}/${path} "${text}\n")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${dir} -DLINK_GRAPH=${dir}/link-graph.txt -P ${CHECK}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(out "${out}${err}")
  if(expect STREQUAL "pass" AND NOT rc EQUAL 0)
    set(failures "${failures}${name}: expected to pass, failed:\n${out}\n" PARENT_SCOPE)
  elseif(expect STREQUAL "fail" AND rc EQUAL 0)
    set(failures "${failures}${name}: expected to fail, passed\n" PARENT_SCOPE)
  elseif(NOT out MATCHES "${regex}")
    set(failures "${failures}${name}: output does not match '${regex}':\n${out}\n" PARENT_SCOPE)
  endif()
endfunction()

# A folder of the graph that does not exist yet (matroska) is no problem.
run_case(good pass "Every include and link follows" "" "${goodLinks}")
run_case(upward_include fail "media/Bad.cpp: includes \"report/Creq.h\", but media may not include report"
         "media/Bad.cpp=#include \"report/Creq.h\"" "${goodLinks}")
run_case(unknown_folder fail "media/Odd.h: \"gui/Window.h\" is in no folder of the graph"
         "media/Odd.h=#include \"gui/Window.h\"" "${goodLinks}")
string(REPLACE "kestro_hash,kestro_report" "kestro_hash" noReport "${goodLinks}")
run_case(missing_link fail "driver includes report but does not link it" "" "${noReport}")
string(REPLACE "hash|kestro_hash|STATIC_LIBRARY|kestro_platform" "hash|kestro_hash|STATIC_LIBRARY|kestro_platform,kestro_media"
       upward "${goodLinks}")
run_case(link_outside_graph fail "hash links kestro_media, but hash may not include media" "" "${upward}")
string(REPLACE "kestro_hash,kestro_report" "kestro_hash,kestro_report,kestro_media" unused "${goodLinks}")
run_case(unused_link fail "driver links kestro_media, but no file of driver includes media" "" "${unused}")
run_case(system_library_unlinked fail "media/Xml.cpp includes a header of the tinyxml library, which media does not link"
         "media/Xml.cpp=#include <tinyxml.h>" "${goodLinks}")
run_case(test_reaches_above fail "tests/media/Loop.cpp: includes \"driver/Loop.h\", but tests may not include driver"
         "tests/media/Loop.cpp=#include \"driver/Loop.h\"" "${goodLinks}")
run_case(system_call_outside_platform fail "hash/Read.cpp: includes <unistd.h>; system calls belong in platform"
         "hash/Read.cpp=#include <unistd.h>" "${goodLinks}")
run_case(subfolder_is_its_own fail "media/sub/X.cpp: includes \"report/Creq.h\""
         "media/sub/X.cpp=#include \"report/Creq.h\"" "${goodLinks}")

if(failures)
  message(FATAL_ERROR "${failures}")
endif()
message(STATUS "every case of the include check gave its result")
