# Imported targets for the libraries that tools/setup cross-builds and the header-only ones.
if(NOT COPPERGLEN_HEADERS OR NOT EXISTS "${COPPERGLEN_HEADERS}/boost")
    message(FATAL_ERROR "COPPERGLEN_HEADERS must name the header folder made by tools/setup")
endif()

add_library(dep_headers INTERFACE)
# -isystem keeps warnings of outside headers out of our -Wall -Wextra build.
target_include_directories(dep_headers SYSTEM INTERFACE ${COPPERGLEN_HEADERS})

function(copperglen_static_dep name lib)
    set(path "${COPPERGLEN_DEPS}/lib/${lib}")
    if(NOT EXISTS "${path}")
        return()
    endif()
    add_library(${name} STATIC IMPORTED GLOBAL)
    set_target_properties(${name} PROPERTIES IMPORTED_LOCATION "${path}")
    target_include_directories(${name} SYSTEM INTERFACE "${COPPERGLEN_DEPS}/include")
    if(ARGN)
        target_link_libraries(${name} INTERFACE ${ARGN})
    endif()
endfunction()

copperglen_static_dep(dep_gtest libgtest.a)
copperglen_static_dep(dep_gmock libgmock.a dep_gtest)
copperglen_static_dep(dep_gtest_main libgtest_main.a dep_gtest)
copperglen_static_dep(dep_tinyxml libtinyxml.a)
if(TARGET dep_tinyxml)
    target_compile_definitions(dep_tinyxml INTERFACE TIXML_USE_STL)
endif()
copperglen_static_dep(dep_pugixml libpugixml.a)
copperglen_static_dep(dep_protobuf libprotobuf.a)
copperglen_static_dep(dep_ogg libogg.a)
copperglen_static_dep(dep_vorbis libvorbis.a dep_ogg)
copperglen_static_dep(dep_vorbisfile libvorbisfile.a dep_vorbis)
# Tests make their own OGG tone files with it; the renderer only decodes.
copperglen_static_dep(dep_vorbisenc libvorbisenc.a dep_vorbis)
# libcurl speaks SMTP for the crash report, its TLS through Windows' Schannel.
copperglen_static_dep(dep_curl libcurl.a ws2_32 secur32 crypt32 bcrypt advapi32)
if(TARGET dep_curl)
    target_compile_definitions(dep_curl INTERFACE CURL_STATICLIB)
endif()
copperglen_static_dep(dep_luajit libluajit.a)
# luabind's headers stand on boost's; only the scripting library links it.
copperglen_static_dep(dep_luabind libluabind.a dep_luajit dep_headers)
if(TARGET dep_luabind)
    # luabind still includes boost/bind.hpp, which asks for its placeholders in the global
    # namespace to be chosen explicitly.
    target_compile_definitions(dep_luabind INTERFACE BOOST_BIND_GLOBAL_PLACEHOLDERS)
endif()

if(NOT TARGET dep_gtest)
    # A machine without the cache still builds the tests from Debian's GoogleTest sources.
    set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
    set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
    add_library(dep_gtest ALIAS gtest)
    add_library(dep_gmock ALIAS gmock)
    add_library(dep_gtest_main ALIAS gtest_main)
endif()

# windres writes no dependency file: a resource script is rebuilt when any file in the named
# folders, or of the generated city that the renderer's script embeds, changes.
function(copperglen_resource_depends rc_file)
    set(deps "")
    foreach(dir ${ARGN} ${COPPERGLEN_CITY})
        file(GLOB_RECURSE found CONFIGURE_DEPENDS ${dir}/*)
        list(APPEND deps ${found})
    endforeach()
    set_source_files_properties(${rc_file} PROPERTIES OBJECT_DEPENDS "${deps}")
endfunction()
