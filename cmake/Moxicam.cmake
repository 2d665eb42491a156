# Build rules shared by every folder.
#
# The platform stand-ins are shared libraries, one copy per process, laid out as the
# frameworks of a system root under build/Products (System/Library/Frameworks/X.framework/X,
# usr/lib/libX.so). The system's own libraries are static, with hidden visibility, so that
# each deliverable carries its own copy and a plug-in never binds to its host's copy.

# Libraries, frameworks, bundles and programs compile their sources in unity batches: each batch
# is one translation unit, so that the headers its files share (the frameworks', the standard
# library's) are parsed once per batch instead of once per file. Batches of 16 sources took a
# quarter of the CPU time of compiling file by file; a whole library in one batch saved little
# more and made a change to one file recompile all of it. Within a library a file-local name is
# therefore unique, and a macro that a source defines for itself is undefined after its last
# use. Test programs are not batched (see moxicam_test_compile_options). A batch also lets a
# source use a header that only an earlier source of the batch includes, so CI's thread build
# compiles each source on its own (tools/sanitize --no-unity sets CMAKE_UNITY_BUILD OFF).
if(NOT DEFINED CMAKE_UNITY_BUILD)
  set(CMAKE_UNITY_BUILD ON)
endif()
if(NOT DEFINED CMAKE_UNITY_BUILD_BATCH_SIZE)
  set(CMAKE_UNITY_BUILD_BATCH_SIZE 16)
endif()
# gcc takes a class that a batched source defines for one defined in a header, and so warns of
# its members of file-local types as though other files could define the class too.
add_compile_options(
  "$<$<AND:$<COMPILE_LANG_AND_ID:CXX,GNU>,$<BOOL:$<TARGET_PROPERTY:UNITY_BUILD>>>:-Wno-subobject-linkage>")

set(MOXICAM_PRODUCTS_DIR ${CMAKE_BINARY_DIR}/Products)
set(MOXICAM_FRAMEWORKS_DIR ${MOXICAM_PRODUCTS_DIR}/System/Library/Frameworks)
set(MOXICAM_USR_LIB_DIR ${MOXICAM_PRODUCTS_DIR}/usr/lib)
set(MOXICAM_TOOLS_DIR ${MOXICAM_PRODUCTS_DIR}/usr/bin)

# Every platform framework and system library, in dependency order.
set(MOXICAM_PLATFORM_LIBRARIES
  mach dispatch System CoreFoundation CFNetwork Foundation asl CoreServices Carbon Accelerate
  CoreGraphics CoreText IOSurface CoreVideo CoreMedia CoreMediaIO
  notify dns_sd IOKit Security SystemConfiguration
  OpenGL CoreImage QuartzCore AppKit AVFoundation QTKit
  CoreAudio AudioToolbox CoreMIDI QuickTime)

# Run paths. Programs of the build tree (tests, probes) search the build's frameworks where
# they are. What lies in build/Products searches, relative to itself ($ORIGIN), only the folders
# of the shared libraries it links, as they lie in the products: one folder per library, as an
# install name names one file, so that build/Products can be copied or installed anywhere and
# still runs. Never a guess at folders above itself: whoever can write beside a copy (next to an
# application that carries the privileged install helper) would choose what it loads. A bundle
# searches nothing: CFBundle loads the frameworks it needs from the running platform's, so that
# a bundle installed in any domain of any root loads against the platform that loads it.
set(CMAKE_BUILD_RPATH_USE_ORIGIN ON)
set(CMAKE_SHARED_LINKER_FLAGS "${CMAKE_SHARED_LINKER_FLAGS} -Wl,--no-undefined")
set(CMAKE_MODULE_LINKER_FLAGS "${CMAKE_MODULE_LINKER_FLAGS} -Wl,--no-undefined")
set(CMAKE_BUILD_RPATH ${MOXICAM_USR_LIB_DIR})
foreach(framework ${MOXICAM_PLATFORM_LIBRARIES})
  list(APPEND CMAKE_BUILD_RPATH ${MOXICAM_FRAMEWORKS_DIR}/${framework}.framework/Versions/A)
endforeach()

# The platform libraries (those that record their folder in MOXICAM_LIBRARY_FOLDER) that a
# target links: directly, through the static libraries it carries, and through the libraries
# those name in their interfaces (all of them reach its link line). With PRIVATE, also those
# that each links privately in turn, since the loader needs every one.
function(moxicam_platform_libraries target out)
  cmake_parse_arguments(PARSE_ARGV 2 arg "PRIVATE" "" "")
  get_target_property(pending ${target} LINK_LIBRARIES)
  set(seen)
  set(libraries)
  while(pending)
    list(POP_FRONT pending item)
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" item "${item}")
    string(REGEX REPLACE "^\\$<LINK_LIBRARY:[^,>]*,(.*)>$" "\\1" item "${item}")
    if(NOT TARGET "${item}" OR item IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${item})
    get_target_property(folder ${item} MOXICAM_LIBRARY_FOLDER)
    if(folder)
      list(APPEND libraries ${item})
      if(arg_PRIVATE)
        get_target_property(more ${item} LINK_LIBRARIES)
        if(more)
          list(APPEND pending ${more})
        endif()
      endif()
    endif()
    get_target_property(more ${item} INTERFACE_LINK_LIBRARIES)
    if(more)
      list(APPEND pending ${more})
    endif()
  endwhile()
  set(${out} ${libraries} PARENT_SCOPE)
endfunction()

# The folders of the platform libraries that a target links.
function(moxicam_linked_folders target out)
  moxicam_platform_libraries(${target} libraries)
  set(folders)
  foreach(library ${libraries})
    get_target_property(folder ${library} MOXICAM_LIBRARY_FOLDER)
    list(APPEND folders ${folder})
  endforeach()
  list(REMOVE_DUPLICATES folders)
  set(${out} ${folders} PARENT_SCOPE)
endfunction()

# A program that must load nothing from outside its bundle, whoever can write beside the
# bundle (the install helper that the application carries runs as root), carries the
# platform libraries it loads in a folder of its bundle laid out as the products are
# (MOXICAM_CARRIED_PLATFORM), so that their own run paths resolve inside that folder too.
function(moxicam_carry_platform target carried)
  moxicam_platform_libraries(${target} libraries PRIVATE)
  set(commands)
  foreach(library ${libraries})
    get_target_property(folder ${library} MOXICAM_LIBRARY_FOLDER)
    file(RELATIVE_PATH relative ${MOXICAM_PRODUCTS_DIR} ${folder})
    list(APPEND commands COMMAND ${CMAKE_COMMAND} -E make_directory ${carried}/${relative}
         COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:${library}> ${carried}/${relative}/)
  endforeach()
  set(stamp ${CMAKE_BINARY_DIR}/${target}.platform.stamp)
  add_custom_command(OUTPUT ${stamp} ${commands} COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${libraries} COMMENT "${target}: the platform libraries it carries" VERBATIM)
  add_custom_target(${target}Platform DEPENDS ${stamp})
  add_dependencies(${target} ${target}Platform)
endfunction()

# Every program and library that the build puts in build/Products (also one made with plain
# add_executable, such as camera-host) gets, once every folder is read, the run paths of the
# folders it links relative to where it lies, and no other; one that carries its platform
# searches the carried copies of those folders.
function(moxicam_targets_below dir out)
  get_property(found DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirectories DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdirectory ${subdirectories})
    moxicam_targets_below(${subdirectory} more)
    list(APPEND found ${more})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

function(moxicam_products_rpaths)
  moxicam_targets_below(${CMAKE_SOURCE_DIR} targets)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    get_target_property(skip ${target} SKIP_BUILD_RPATH)
    if(skip)
      continue()
    elseif(type STREQUAL "EXECUTABLE")
      get_target_property(dir ${target} RUNTIME_OUTPUT_DIRECTORY)
    elseif(type STREQUAL "SHARED_LIBRARY")
      get_target_property(dir ${target} LIBRARY_OUTPUT_DIRECTORY)
    else()
      continue()
    endif()
    string(FIND "${dir}/" "${MOXICAM_PRODUCTS_DIR}/" at)
    if(NOT dir OR NOT at EQUAL 0)
      continue()
    endif()
    moxicam_linked_folders(${target} folders)
    get_target_property(carried ${target} MOXICAM_CARRIED_PLATFORM)
    if(carried)
      moxicam_carry_platform(${target} ${carried})
    endif()
    set(paths)
    foreach(folder ${folders})
      if(carried)
        file(RELATIVE_PATH relative ${MOXICAM_PRODUCTS_DIR} ${folder})
        set(folder ${carried}/${relative})
      endif()
      file(RELATIVE_PATH path ${dir} ${folder})
      list(APPEND paths "\$ORIGIN/${path}")
    endforeach()
    set_target_properties(${target} PROPERTIES BUILD_WITH_INSTALL_RPATH ON INSTALL_RPATH "${paths}")
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL moxicam_products_rpaths)

# Public headers, as system code sees them: <Framework/Header.h> for every header of a platform
# folder outside its backend/ and tests/ folders. A framework's backend headers are reachable only
# from the framework's own sources.
set(MOXICAM_INCLUDE_DIR ${CMAKE_BINARY_DIR}/include)
file(REMOVE_RECURSE ${MOXICAM_INCLUDE_DIR})

macro(moxicam_add_existing_subdirectories)
  foreach(dir ${ARGN})
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
      add_subdirectory(${dir})
    endif()
  endforeach()
endmacro()

# Sources of a folder: every .cpp except tests.
function(moxicam_folder_sources out dir)
  file(GLOB_RECURSE found CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c)
  list(FILTER found EXCLUDE REGEX "(_test\\.cpp|/tests/)")
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# Makes the public headers of a platform folder visible as <include_name/...> (links in the
# public include tree, so that a header's own quoted includes resolve beside it).
function(moxicam_public_headers include_name dir)
  file(GLOB_RECURSE headers CONFIGURE_DEPENDS RELATIVE ${dir} ${dir}/*.h)
  list(FILTER headers EXCLUDE REGEX "^(backend|tests|host)/")
  foreach(header ${headers})
    set(link ${MOXICAM_INCLUDE_DIR}/${include_name}/${header})
    get_filename_component(folder ${link} DIRECTORY)
    file(MAKE_DIRECTORY ${folder})
    file(CREATE_LINK ${dir}/${header} ${link} SYMBOLIC)
  endforeach()
endfunction()

# Writes a file the build depends on only when its content changes: a configure that changes
# nothing must leave it untouched, or every target that depends on it relinks.
function(moxicam_write_if_changed path content)
  if(EXISTS ${path})
    file(READ ${path} old)
    if(old STREQUAL content)
      return()
    endif()
  endif()
  file(WRITE ${path} "${content}")
endfunction()

# Lets out of a shared object only what a version script names: C names as they are and C++
# names as demangled (globs, or quoted for one name exactly); everything else stays inside.
function(moxicam_export_only target c_names cxx_names)
  set(script ${CMAKE_CURRENT_BINARY_DIR}/${target}.exports.map)
  set(body "{\n  global:\n")
  foreach(name ${c_names})
    string(APPEND body "    ${name};\n")
  endforeach()
  if(cxx_names)
    string(APPEND body "    extern \"C++\" {\n")
    foreach(name ${cxx_names})
      string(APPEND body "      ${name};\n")
    endforeach()
    string(APPEND body "    };\n")
  endif()
  string(APPEND body "  local: *;\n};\n")
  moxicam_write_if_changed(${script} "${body}")
  target_link_options(${target} PRIVATE -Wl,--version-script=${script} -Wl,--no-undefined)
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${script})
endfunction()

# What every platform shared library has: hidden visibility, the public include tree, its own
# folder for its backend, and a version script that lets out only the platform names it stands
# in for:
#   EXPORTS      C names (globs: CF* kCF* _CF*)
#   CXX_EXPORTS  C++ names as demangled (globs: NS* objc*), with the type information, virtual
#                tables, thunks and guard variables of the classes they name
# A test checks the library's dynamic symbols against the same names (tools/check-exports).
#   HEADERS_AT_ROOT  its headers are <header.h>, as the platform keeps them in /usr/include
function(moxicam_platform_library name)
  cmake_parse_arguments(ARG "HEADERS_AT_ROOT" "" "EXPORTS;CXX_EXPORTS" ${ARGN})
  if(NOT ARG_EXPORTS AND NOT ARG_CXX_EXPORTS)
    message(FATAL_ERROR "${name}: a platform library lists the platform names it exports (EXPORTS, CXX_EXPORTS)")
  endif()
  set_target_properties(${name} PROPERTIES
    CXX_VISIBILITY_PRESET hidden C_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  if(ARG_HEADERS_AT_ROOT)
    moxicam_public_headers("" ${CMAKE_CURRENT_SOURCE_DIR})
  else()
    moxicam_public_headers(${name} ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  target_include_directories(${name} PUBLIC ${MOXICAM_INCLUDE_DIR} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})

  set(cxx_names)
  foreach(pattern ${ARG_CXX_EXPORTS})
    # Demangled names hold spaces, which an unquoted glob cannot: '?' stands for them.
    foreach(form "" "typeinfo?for?" "typeinfo?name?for?" "vtable?for?" "non-virtual?thunk?to?"
                 "virtual?thunk?to?" "guard?variable?for?")
      list(APPEND cxx_names "${form}${pattern}")
    endforeach()
  endforeach()
  moxicam_export_only(${name} "${ARG_EXPORTS}" "${cxx_names}")
  # A platform library stays loaded once loaded, as the platform's own do: a bundle that was the
  # first to load it may be unloaded while its threads, thread keys and run loop sources live on.
  target_link_options(${name} PRIVATE -Wl,-z,nodelete)

  moxicam_build_leaves_out_test(${name}_ExportedNames left_out)
  if(NOT left_out)
    add_test(NAME ${name}_ExportedNames
      COMMAND ${CMAKE_SOURCE_DIR}/tools/check-exports $<TARGET_FILE:${name}>
              --c ${ARG_EXPORTS} --cxx ${ARG_CXX_EXPORTS})
  endif()
endfunction()

# A platform framework: a shared library named like the framework, inside its bundle.
#   moxicam_framework(CoreFoundation SOURCES ... LIBRARIES ... EXPORTS CF* kCF* ...)
function(moxicam_framework name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBRARIES;PRIVATE_LIBRARIES;EXPORTS;CXX_EXPORTS" ${ARGN})
  add_library(${name} SHARED ${ARG_SOURCES})
  set(dir ${MOXICAM_FRAMEWORKS_DIR}/${name}.framework/Versions/A)
  set_target_properties(${name} PROPERTIES
    PREFIX "" SUFFIX "" OUTPUT_NAME ${name}
    LIBRARY_OUTPUT_DIRECTORY ${dir} MOXICAM_LIBRARY_FOLDER ${dir}
    NO_SONAME OFF)
  target_link_options(${name} PRIVATE -Wl,-soname,${name})
  moxicam_platform_library(${name} EXPORTS ${ARG_EXPORTS} CXX_EXPORTS ${ARG_CXX_EXPORTS})
  target_link_libraries(${name} PUBLIC ${ARG_LIBRARIES} PRIVATE ${ARG_PRIVATE_LIBRARIES})
  add_custom_command(TARGET ${name} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E create_symlink Versions/A/${name}
            ${MOXICAM_FRAMEWORKS_DIR}/${name}.framework/${name}
    VERBATIM)
endfunction()

# A platform library that macOS keeps in /usr/lib (libobjc, libdispatch).
function(moxicam_system_library name)
  cmake_parse_arguments(ARG "HEADERS_AT_ROOT" "" "SOURCES;LIBRARIES;PRIVATE_LIBRARIES;EXPORTS;CXX_EXPORTS" ${ARGN})
  add_library(${name} SHARED ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES
    LIBRARY_OUTPUT_DIRECTORY ${MOXICAM_USR_LIB_DIR} MOXICAM_LIBRARY_FOLDER ${MOXICAM_USR_LIB_DIR})
  set(at_root)
  if(ARG_HEADERS_AT_ROOT)
    set(at_root HEADERS_AT_ROOT)
  endif()
  moxicam_platform_library(${name} ${at_root} EXPORTS ${ARG_EXPORTS} CXX_EXPORTS ${ARG_CXX_EXPORTS})
  target_link_libraries(${name} PUBLIC ${ARG_LIBRARIES} PRIVATE ${ARG_PRIVATE_LIBRARIES})
endfunction()

# One of the system's own libraries: static, hidden visibility.
function(moxicam_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBRARIES;INCLUDES" ${ARGN})
  if(NOT ARG_SOURCES)
    message(FATAL_ERROR "library ${name} has no sources")
  endif()
  add_library(${name} STATIC ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES
    CXX_VISIBILITY_PRESET hidden C_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR} ${ARG_INCLUDES})
  target_link_libraries(${name} PUBLIC ${ARG_LIBRARIES})
endfunction()

# A loadable bundle (plug-in) under build/Products: NAME.EXT/Contents/{Info.plist, MacOS/NAME}.
# Only the symbols listed in EXPORTS leave the shared object: the bundle's own sources keep
# default visibility and the version script hides all but those. C names are listed as they
# are, C++ functions as they read ("NQCMIO::DisplayFactoryInterfaces()").
#   moxicam_bundle(MoxicamCMIO EXTENSION plugin INFO_PLIST path SOURCES ... LIBRARIES ...
#                  EXPORTS sym ... [OUTPUT_DIR dir] [RESOURCES files...])
function(moxicam_bundle name)
  cmake_parse_arguments(ARG "" "EXTENSION;INFO_PLIST;OUTPUT_DIR;BUNDLE_NAME"
                        "SOURCES;LIBRARIES;EXPORTS;RESOURCES" ${ARGN})
  if(NOT ARG_OUTPUT_DIR)
    set(ARG_OUTPUT_DIR ${MOXICAM_PRODUCTS_DIR})
  endif()
  if(NOT ARG_BUNDLE_NAME)
    set(ARG_BUNDLE_NAME ${name})
  endif()
  set(contents ${ARG_OUTPUT_DIR}/${ARG_BUNDLE_NAME}.${ARG_EXTENSION}/Contents)
  add_library(${name} MODULE ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES
    PREFIX "" SUFFIX "" OUTPUT_NAME ${ARG_BUNDLE_NAME}
    LIBRARY_OUTPUT_DIRECTORY ${contents}/MacOS
    SKIP_BUILD_RPATH ON)
  target_link_libraries(${name} PRIVATE ${ARG_LIBRARIES})
  set(c_names)
  set(cxx_names)
  foreach(sym ${ARG_EXPORTS})
    if(sym MATCHES "::|\\(")
      list(APPEND cxx_names "\"${sym}\"")
    else()
      list(APPEND c_names "${sym}")
    endif()
  endforeach()
  moxicam_export_only(${name} "${c_names}" "${cxx_names}")
  # What lies in the bundle besides its code, for whoever carries a copy of it.
  set(files)
  if(ARG_INFO_PLIST)
    configure_file(${ARG_INFO_PLIST} ${contents}/Info.plist @ONLY)
    list(APPEND files ${contents}/Info.plist)
  endif()
  foreach(res ${ARG_RESOURCES})
    get_filename_component(res_name ${res} NAME)
    configure_file(${res} ${contents}/Resources/${res_name} COPYONLY)
    list(APPEND files ${contents}/Resources/${res_name})
  endforeach()
  set_target_properties(${name} PROPERTIES MOXICAM_BUNDLE_FOLDER ${ARG_OUTPUT_DIR}
    MOXICAM_BUNDLE_NAME ${ARG_BUNDLE_NAME}.${ARG_EXTENSION} MOXICAM_BUNDLE_FILES "${files}")
endfunction()

# Copies bundles made by moxicam_bundle into a folder (an application's PlugIns), each again only
# when one of its files changed, so that a build with nothing new leaves the copies alone. A
# copy replaces the one before whole, as new files: a program running from the folder keeps the
# code it loaded rather than seeing it rewritten underneath it.
#   moxicam_carry_bundles(MoxicamAppBundle FOLDER dir BUNDLES MoxicamCMIO ... [DEPENDS targets...])
function(moxicam_carry_bundles target)
  cmake_parse_arguments(ARG "" "FOLDER" "BUNDLES;DEPENDS" ${ARGN})
  set(copies)
  foreach(bundle ${ARG_BUNDLES})
    # The bundles' folders may be read after this one: their properties are asked for when the
    # build is generated.
    set(source $<TARGET_PROPERTY:${bundle},MOXICAM_BUNDLE_FOLDER>/$<TARGET_PROPERTY:${bundle},MOXICAM_BUNDLE_NAME>)
    set(copy ${ARG_FOLDER}/$<TARGET_PROPERTY:${bundle},MOXICAM_BUNDLE_NAME>)
    set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${target}/${bundle}.copied)
    add_custom_command(OUTPUT ${stamp}
      COMMAND ${CMAKE_COMMAND} -E rm -rf ${copy}
      COMMAND ${CMAKE_COMMAND} -E copy_directory ${source} ${copy}
      COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
      DEPENDS ${bundle} $<TARGET_PROPERTY:${bundle},MOXICAM_BUNDLE_FILES>
      COMMENT "${target}: copying ${bundle}" VERBATIM)
    list(APPEND copies ${stamp})
  endforeach()
  add_custom_target(${target} ALL DEPENDS ${copies})
  if(ARG_DEPENDS)
    add_dependencies(${target} ${ARG_DEPENDS})
  endif()
endfunction()

# A test executable run by CTest; every test gets its own temporary HOME and root
# through the MoxicamTestSupport main. With PRIVATE_NETWORK the program (and every process
# it starts) runs in a network namespace of its own, loopback up, so that tests that open
# fixed ports never meet each other or the machine on them.
# How test programs compile: unoptimised, as they spend their time waiting on the code they
# test rather than computing (ThreadSanitizer keeps -O1, which it needs to run at a usable
# speed), with line tables only outside the sanitizer builds, and with GoogleTest's headers
# precompiled once for all of them (MoxicamTestHeaders, whose flags must match theirs).
function(moxicam_test_compile_options target)
  # A test program is one source file (and at most a small second one) on a precompiled header:
  # a unity batch would save nothing and would stand between the file and the header.
  set_target_properties(${target} PROPERTIES UNITY_BUILD OFF)
  target_compile_options(${target} PRIVATE -pthread)
  if(NOT MOXICAM_SANITIZER STREQUAL "thread")
    target_compile_options(${target} PRIVATE -O0)
  endif()
  if(NOT MOXICAM_SANITIZER)
    target_compile_options(${target} PRIVATE -g1)
  endif()
  if(NOT target STREQUAL "MoxicamTestHeaders")
    target_precompile_headers(${target} REUSE_FROM MoxicamTestHeaders)
  endif()
endfunction()

# Whether this build leaves the test of this name out: the thread build leaves out the tests that
# MOXICAM_THREAD_BUILD_LEAVES_OUT names (MoxicamSanitizer.cmake). CMake's expressions take ten
# groups at most, so each pattern is matched on its own.
function(moxicam_build_leaves_out_test name out)
  set(${out} FALSE PARENT_SCOPE)
  if(NOT MOXICAM_SANITIZER STREQUAL "thread")
    return()
  endif()
  foreach(pattern ${MOXICAM_THREAD_BUILD_LEAVES_OUT})
    if(name MATCHES "^${pattern}$")
      set(${out} TRUE PARENT_SCOPE)
      return()
    endif()
  endforeach()
endfunction()

function(moxicam_test name)
  cmake_parse_arguments(ARG "PRIVATE_NETWORK" "TIMEOUT" "SOURCES;LIBRARIES;LABELS" ${ARGN})
  moxicam_build_leaves_out_test(${name} left_out)
  if(left_out)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  moxicam_test_compile_options(${name})
  target_link_libraries(${name} PRIVATE ${ARG_LIBRARIES} MoxicamTestSupport)
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  if(ARG_PRIVATE_NETWORK)
    add_test(NAME ${name} COMMAND private-network $<TARGET_FILE:${name}>)
  else()
    add_test(NAME ${name} COMMAND ${name})
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT}
    ENVIRONMENT "MOXICAM_BUILD_PRODUCTS=${MOXICAM_PRODUCTS_DIR}")
  if(ARG_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
  endif()
endfunction()

# A test that starts the whole application or the main job: the slowest of all, so it starts
# first where tests run in parallel (a fresh clone has no timings for ctest to order by), and it
# runs once where the sanitizer builds repeat every test, since each of its passes starts the
# same fresh processes and a second finds nothing the first left behind.
function(moxicam_end_to_end_test name)
  set_tests_properties(${name} PROPERTIES TIMEOUT 900 COST 1000 ENVIRONMENT_MODIFICATION "GTEST_REPEAT=set:1")
endfunction()

# One test program per tests/*_test.cpp of a folder, named <prefix>_<file>, so that the
# tests of one behaviour build and run on their own.
#   moxicam_folder_tests(CoreX LIBRARIES CoreX)
function(moxicam_folder_tests prefix)
  cmake_parse_arguments(ARG "PRIVATE_NETWORK" "TIMEOUT" "LIBRARIES;LABELS" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*_test.cpp)
  foreach(test ${tests})
    get_filename_component(stem ${test} NAME_WE)
    set(extra_args)
    if(ARG_TIMEOUT)
      list(APPEND extra_args TIMEOUT ${ARG_TIMEOUT})
    endif()
    if(ARG_LABELS)
      list(APPEND extra_args LABELS ${ARG_LABELS})
    endif()
    if(ARG_PRIVATE_NETWORK)
      list(APPEND extra_args PRIVATE_NETWORK)
    endif()
    moxicam_test(${prefix}_${stem} SOURCES ${test} LIBRARIES ${ARG_LIBRARIES} ${extra_args})
  endforeach()
endfunction()

# A library of the folder's sources whose every object file is linked, for classes that only
# nibs name (their registrations are static objects the linker would otherwise drop): the
# archive is NAME_Archive, and linking NAME links it whole.
#   moxicam_whole_library(UICocoaViews LIBRARIES AppKit CocoaFoundation)
function(moxicam_whole_library name)
  cmake_parse_arguments(ARG "" "" "LIBRARIES" ${ARGN})
  moxicam_folder_sources(sources ${CMAKE_CURRENT_SOURCE_DIR})
  moxicam_library(${name}Archive SOURCES ${sources} LIBRARIES ${ARG_LIBRARIES})
  add_library(${name} INTERFACE)
  target_link_libraries(${name} INTERFACE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${name}Archive>")
endfunction()
