# Checks the fuzz driver's guard with the readers of --self-check, each failing in one way: the
# driver must name the failure's kind, save the input under failures/READER/, count it, and end
# with 3 after a fatal one, from where --resume carries on with the next input. A driver ended
# without a report has its input saved as a crash by the resumed one.
#   cmake -DEMULATOR=... -DDRIVER=... -DROOT=... -DWORK=... -P GuardCheck.cmake
# reader, the exit code of each run (two inputs in all), the kind reported, and the time limit
# in ms where it is not the 1500 of the hang case: filling past the memory limit takes seconds on
# a loaded machine, and a hang reported first would hide the over-limit check (the reader stops
# at 2 GiB, so the longer limit cannot cost the machine its memory)
set(cases
    "exception 1 exception"
    "allocation 1 over-limit"
    "crash 3,3 crash"
    "stack 3,3 crash"
    "hang 3,3 hang"
    "private-bytes 3,3 over-limit 20000"
    "exit 9,9,1 crash")
file(REMOVE_RECURSE ${WORK})
foreach(case IN LISTS cases)
    separate_arguments(fields UNIX_COMMAND "${case}")
    list(GET fields 0 name)
    list(GET fields 1 codes)
    list(GET fields 2 kind)
    set(limit 1500)
    list(LENGTH fields field_count)
    if(field_count GREATER 3)
        list(GET fields 3 limit)
    endif()
    string(REPLACE "," ";" codes "${codes}")
    set(work ${WORK}/${name})
    set(run 0)
    set(resume "")
    foreach(expected IN LISTS codes)
        math(EXPR run "${run} + 1")
        execute_process(
            COMMAND ${EMULATOR} ${DRIVER} --root ${ROOT} --work ${work} --self-check
                    --target guard-${name} --inputs 2 --time-limit ${limit} ${resume}
            RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
        if(NOT rc EQUAL expected)
            message(FATAL_ERROR "guard-${name}, run ${run}: exit ${rc}, not ${expected}\n${out}${err}")
        endif()
        # The run that a silent end cut short reports nothing; the next one reports it.
        if(NOT expected EQUAL 9 AND NOT out MATCHES "fuzz: ${kind} in guard-${name} input ")
            message(FATAL_ERROR "guard-${name}, run ${run}: no ${kind} reported\n${out}${err}")
        endif()
        set(resume --resume)
    endforeach()
    file(GLOB saved ${work}/failures/guard-${name}/*-${kind}.bin)
    list(LENGTH saved count)
    file(READ ${work}/state.txt state)
    if(NOT count EQUAL 2 OR NOT state MATCHES "^guard-${name} 2 2 ")
        message(FATAL_ERROR "guard-${name}: ${count} inputs saved, state: ${state}")
    endif()
    message(STATUS "guard-${name}: ${kind}, exits ${codes}, both inputs saved")
endforeach()
