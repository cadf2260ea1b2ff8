# Runs PROGRAM (through EMULATOR when given) as `check LOG --gate PASSING
# --gate FAILING --junit XML`, then reads XML back with Python's XML parser:
# it must parse, hold the two gates as testcases, one failure, and LOG as the
# log property, whatever signs its name holds.
file(REMOVE "${XML}")
execute_process(COMMAND ${EMULATOR} ${PROGRAM} check "${LOG}" --gate "${PASSING}" --gate "${FAILING}" --junit "${XML}"
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
message("${out}${err}")
if(NOT status STREQUAL "1")
    message(FATAL_ERROR "exit status ${status}, expected 1 (one gate fails)")
endif()
set(script [=[
import sys, xml.etree.ElementTree as tree
xml_file, log, passing, failing = sys.argv[1:5]
suite = tree.parse(xml_file).getroot().find("testsuite")
assert suite.get("tests") == "2" and suite.get("failures") == "1", suite.attrib
names = [case.get("name") for case in suite.findall("testcase")]
assert names == [passing, failing], names
assert suite.find("testcase[@name='%s']/failure" % failing) is not None
assert suite.find("testcase[@name='%s']/failure" % passing) is None
logged = suite.find("properties/property[@name='log']").get("value")
assert logged == log, (logged, log)
print("read back:", names, logged)
]=])
execute_process(COMMAND "${PYTHON}" -c "${script}" "${XML}" "${LOG}" "${PASSING}" "${FAILING}"
                RESULT_VARIABLE read_status OUTPUT_VARIABLE read_out ERROR_VARIABLE read_err)
message("${read_out}${read_err}")
if(NOT read_status STREQUAL "0")
    message(FATAL_ERROR "the JUnit report does not read back")
endif()
