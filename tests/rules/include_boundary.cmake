# Checks that a folder's code cannot reach OpenGL or another part of the project: run with
# cmake -P by the include_boundary tests (tests/rules/CMakeLists.txt).
#
# Two checks, both on what the compiler really sees:
# - every include root the folder's target compiles with holds no GL header folder and, inside
#   the project, no header outside the allowed folders;
# - every source of the target and every header of the folder is run through the preprocessor
#   with those roots (-H lists each header it opens, system headers included), and no header it
#   opens may be a GL header or a project file outside the allowed folders. This also catches a
#   relative include such as "../gl/texture.h", which no include root governs.
#
# Variables (lists joined with "|", since CTest splits arguments at ";"):
#   COMPILER      the C++ compiler
#   PROJECT_DIRS  the source and build trees: files there are the project's
#   FOLDER        the folder whose headers are checked besides the sources
#   SOURCE_DIR    the target's source folder, which relative source paths start from
#   SOURCES       the target's sources
#   INCLUDE_DIRS  the target's include roots, its dependencies' included
#   DEFINITIONS   the target's compile definitions
#   ALLOWED       the folders whose files may be reached (FOLDER among them)
cmake_minimum_required(VERSION 3.24)

foreach(name PROJECT_DIRS SOURCES INCLUDE_DIRS DEFINITIONS ALLOWED)
    string(REPLACE "|" ";" ${name} "${${name}}")
endforeach()
# Paths are compared as the file system resolves them, as the compiler's are below.
foreach(name PROJECT_DIRS ALLOWED)
    set(resolved "")
    foreach(folder IN LISTS ${name})
        file(REAL_PATH "${folder}" folder)
        list(APPEND resolved "${folder}")
    endforeach()
    set(${name} "${resolved}")
endforeach()

list(JOIN ALLOWED ", " allowed_text)
set(gl_header_pattern "/(GL|GLES[0-9]*|EGL|KHR)/[^/]+$")

function(inside path folders result)
    set(${result} FALSE PARENT_SCOPE)
    foreach(folder IN LISTS folders)
        cmake_path(IS_PREFIX folder "${path}" NORMALIZE found)
        if(found)
            set(${result} TRUE PARENT_SCOPE)
            return()
        endif()
    endforeach()
endfunction()

set(faults "")

# The include roots.
set(include_flags "")
foreach(root IN LISTS INCLUDE_DIRS)
    file(REAL_PATH "${root}" root)
    list(APPEND include_flags "-I${root}")
    file(GLOB_RECURSE gl_headers LIST_DIRECTORIES false
        "${root}/GL/*" "${root}/GLES*/*" "${root}/EGL/*" "${root}/KHR/*")
    if(gl_headers)
        list(GET gl_headers 0 first)
        string(APPEND faults "include root ${root} reaches GL headers (${first})\n")
    endif()
    inside("${root}" "${PROJECT_DIRS}" in_project)
    if(in_project)
        file(GLOB_RECURSE headers LIST_DIRECTORIES false "${root}/*.h")
        foreach(header IN LISTS headers)
            inside("${header}" "${ALLOWED}" allowed)
            if(NOT allowed)
                string(APPEND faults "include root ${root} reaches ${header}\n")
                break()
            endif()
        endforeach()
    endif()
endforeach()
set(definition_flags "")
foreach(definition IN LISTS DEFINITIONS)
    list(APPEND definition_flags "-D${definition}")
endforeach()

# The files, through the preprocessor.
set(files "")
foreach(source IN LISTS SOURCES)
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${SOURCE_DIR}" NORMALIZE)
    if(source MATCHES "\\.(cpp|h)$")
        list(APPEND files "${source}")
    endif()
endforeach()
file(GLOB headers LIST_DIRECTORIES false "${FOLDER}/*.h")
list(APPEND files ${headers})
list(REMOVE_DUPLICATES files)
if(NOT files)
    message(FATAL_ERROR "no files to check in ${FOLDER}")
endif()

foreach(file IN LISTS files)
    execute_process(
        COMMAND "${COMPILER}" -std=c++17 -x c++ -E -H -o /dev/null ${definition_flags}
                ${include_flags} "${file}"
        RESULT_VARIABLE status
        ERROR_VARIABLE opened)
    if(NOT status EQUAL 0)
        string(APPEND faults "${file} does not preprocess with the target's include roots:\n"
               "${opened}\n")
        continue()
    endif()
    string(REGEX MATCHALL "(^|\n)\\.+ [^\n]+" lines "${opened}")
    foreach(line IN LISTS lines)
        string(REGEX REPLACE "^\n?\\.+ " "" header "${line}")
        file(REAL_PATH "${header}" header BASE_DIRECTORY "${SOURCE_DIR}")
        inside("${header}" "${PROJECT_DIRS}" in_project)
        inside("${header}" "${ALLOWED}" allowed)
        # The first crossing names the include to remove; what it brings in follows from it.
        if(header MATCHES "${gl_header_pattern}")
            string(APPEND faults "${file} includes the GL header ${header}\n")
            break()
        elseif(in_project AND NOT allowed)
            string(APPEND faults "${file} includes ${header}, outside ${allowed_text}\n")
            break()
        endif()
    endforeach()
endforeach()

list(LENGTH files count)
if(faults)
    message(FATAL_ERROR "${FOLDER} crosses its boundary:\n${faults}")
endif()
message(STATUS "${count} files of ${FOLDER} reach only ${allowed_text} and no GL header")
