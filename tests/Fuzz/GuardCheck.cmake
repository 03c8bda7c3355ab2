# Checks the fuzz driver's guard with the readers of --self-check, each failing in one way: the
# driver must name the failure's kind, save the input under failures/READER/, count it, and end
# with 3 after a fatal one, from where --resume carries on with the next input.
#   cmake -DEMULATOR=... -DDRIVER=... -DROOT=... -DWORK=... -P GuardCheck.cmake
set(cases
    "exception 1 exception"
    "allocation 1 over-limit"
    "crash 3 crash"
    "stack 3 crash"
    "hang 3 hang"
    "private-bytes 3 over-limit")
file(REMOVE_RECURSE ${WORK})
foreach(case IN LISTS cases)
    separate_arguments(fields UNIX_COMMAND "${case}")
    list(GET fields 0 name)
    list(GET fields 1 expected)
    list(GET fields 2 kind)
    set(work ${WORK}/${name})
    # A fatal failure ends the run at its input: a second run resumes with the next one.
    set(runs 1)
    if(expected EQUAL 3)
        set(runs 1 2)
    endif()
    foreach(run IN LISTS runs)
        set(resume "")
        if(run EQUAL 2)
            set(resume --resume)
        endif()
        execute_process(
            COMMAND ${EMULATOR} ${DRIVER} --root ${ROOT} --work ${work} --self-check
                    --target guard-${name} --inputs 2 --time-limit 1500 ${resume}
            RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
        if(NOT rc EQUAL expected)
            message(FATAL_ERROR "guard-${name}, run ${run}: exit ${rc}, not ${expected}\n${out}${err}")
        endif()
        if(NOT out MATCHES "fuzz: ${kind} in guard-${name} input ")
            message(FATAL_ERROR "guard-${name}, run ${run}: no ${kind} reported\n${out}${err}")
        endif()
    endforeach()
    file(GLOB saved ${work}/failures/guard-${name}/*-${kind}.bin)
    list(LENGTH saved count)
    file(READ ${work}/state.txt state)
    if(NOT count EQUAL 2 OR NOT state MATCHES "^guard-${name} 2 2 ")
        message(FATAL_ERROR "guard-${name}: ${count} inputs saved, state: ${state}")
    endif()
    message(STATUS "guard-${name}: ${kind}, exit ${expected}, both inputs saved")
endforeach()
