# Writes the manual page of vellumark from the tool's own help texts, so the two never drift:
# cmake -DVELLUMARK=path/to/vellumark -DOUT=vellumark.1 -DVERSION=x.y.z -P ManPage.cmake
# The overview (vellumark --help) lists the commands as "  name   summary" under "Commands:";
# each command's page (vellumark NAME --help) follows as a section of its own.

function(vm_help out)
  execute_process(COMMAND "${VELLUMARK}" ${ARGN} --help
    OUTPUT_VARIABLE text RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0 OR text STREQUAL "")
    message(FATAL_ERROR "vellumark ${ARGN} --help failed (${rc}): ${err}")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# Help text as literal roff: backslashes doubled, lines starting with '.' or '\'' protected.
function(vm_roff_literal out text)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" text "${text}")
  string(REGEX REPLACE "\n+$" "" text "${text}")
  set(${out} ".nf\n${text}\n.fi\n" PARENT_SCOPE)
endfunction()

vm_help(overview)
string(REGEX MATCH "^[^\n]*" first_line "${overview}")
string(REGEX REPLACE "^vellumark: *" "" summary "${first_line}")
string(REGEX REPLACE "[.]$" "" summary "${summary}")

# Command names: the indented lines of the "Commands:" block.
string(REGEX MATCH "Commands:\n(( +[^\n]*\n)+)" block "${overview}")
set(commands "")
string(REPLACE "\n" ";" lines "${CMAKE_MATCH_1}")
foreach(line IN LISTS lines)
  if(line MATCHES "^ +([a-z][a-z0-9-]*) ")
    list(APPEND commands "${CMAKE_MATCH_1}")
  endif()
endforeach()
if(NOT commands)
  message(FATAL_ERROR "no command list found in vellumark --help")
endif()

string(REPLACE "-" "\\-" summary_roff "${summary}")
set(page ".\\\" Generated from the help texts of vellumark; do not edit.\n")
string(APPEND page ".TH VELLUMARK 1 \"\" \"vellumark ${VERSION}\" \"User Commands\"\n")
string(APPEND page ".SH NAME\nvellumark \\- ${summary_roff}\n")
string(APPEND page ".SH SYNOPSIS\n")
foreach(c IN LISTS commands)
  string(APPEND page ".B vellumark ${c}\n.I ARGUMENTS\n.br\n")
endforeach()
string(APPEND page ".B vellumark\n[\\fICOMMAND\\fR] \\fB\\-\\-help\\fR\n")
string(APPEND page ".SH DESCRIPTION\n")
vm_roff_literal(lit "${overview}")
string(APPEND page "${lit}")
string(APPEND page ".SH COMMANDS\n")
foreach(c IN LISTS commands)
  vm_help(text ${c})
  vm_roff_literal(lit "${text}")
  string(APPEND page ".SS ${c}\n${lit}")
endforeach()
string(APPEND page ".SH SEE ALSO\n.BR ZelVellumark (1)\n")
file(WRITE "${OUT}" "${page}")
