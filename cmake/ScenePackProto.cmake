# The scene-pack message classes: generated from src/ScenePack/Scene.proto by the host protoc
# into the build tree, as a static library. Both the renderer tree and the host tools' tree use
# it.
get_filename_component(COPPERGLEN_SCENEPACK_DIR "${CMAKE_CURRENT_LIST_DIR}/../src/ScenePack" ABSOLUTE)
# The host protoc even when cross-compiling: it must be the version of the libprotobuf linked.
find_program(COPPERGLEN_PROTOC protoc PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)

# copperglen_scenepack_library(NAME PROTOBUF_TARGET): NAME's users include "ScenePack/Scene.pb.h".
function(copperglen_scenepack_library name protobuf_target)
    set(root "${CMAKE_CURRENT_BINARY_DIR}/generated")
    set(out "${root}/ScenePack")
    # Scene.proto is compiled from its own folder so that the descriptor pool knows it by the
    # name "Scene.proto".
    add_custom_command(
        OUTPUT ${out}/Scene.pb.cc ${out}/Scene.pb.h
        COMMAND ${CMAKE_COMMAND} -E make_directory ${out}
        COMMAND ${COPPERGLEN_PROTOC} --proto_path=${COPPERGLEN_SCENEPACK_DIR} --cpp_out=${out}
                ${COPPERGLEN_SCENEPACK_DIR}/Scene.proto
        DEPENDS ${COPPERGLEN_SCENEPACK_DIR}/Scene.proto
        COMMENT "Generating Scene.pb.h and Scene.pb.cc"
        VERBATIM)
    add_library(${name} STATIC ${out}/Scene.pb.cc)
    # Generated code is not ours to fix: its warnings stay out of the build, in it and in users.
    set_source_files_properties(${out}/Scene.pb.cc PROPERTIES COMPILE_OPTIONS -w)
    target_include_directories(${name} SYSTEM PUBLIC ${root})
    target_link_libraries(${name} PUBLIC ${protobuf_target})
endfunction()
