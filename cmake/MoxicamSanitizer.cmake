# Sanitizer builds, configured in a build folder of their own:
#   -DMOXICAM_SANITIZER=address   AddressSanitizer with UndefinedBehaviorSanitizer (vptr checks on)
#   -DMOXICAM_SANITIZER=thread    ThreadSanitizer
# A report stops the program (no recovery), so a test that runs into one fails.
#
# With clang the sanitizer runtime lives in each program (clang's shared thread runtime does
# not start here), so the frameworks and plug-ins leave the runtime's own symbols to the program
# that loads them. Those names, and only those, may stay unresolved when a shared object links:
# any other call to a symbol that no library exports still fails the link, as in every build.
# Under clang the address build also makes the fuzz targets (fuzz/), which give the coverage
# instrumentation they feed on to the libraries they fuzz only: on everything else it would slow
# the instrumented tests down tenfold in their inner loops.

set(MOXICAM_SANITIZER "" CACHE STRING "Sanitizers to build with: address (ASan+UBSan) or thread (TSan)")
set_property(CACHE MOXICAM_SANITIZER PROPERTY STRINGS "" address thread)

set(MOXICAM_LIBFUZZER OFF)
if(MOXICAM_SANITIZER STREQUAL "address")
  set(moxicam_sanitizer_flags -fsanitize=address,undefined,vptr -fno-sanitize-recover=all)
elseif(MOXICAM_SANITIZER STREQUAL "thread")
  set(moxicam_sanitizer_flags -fsanitize=thread)
elseif(MOXICAM_SANITIZER)
  message(FATAL_ERROR "MOXICAM_SANITIZER is '${MOXICAM_SANITIZER}'; use address or thread")
endif()

# Writes the names that clang's sanitizer runtime defines for instrumented code (the __asan_,
# __ubsan_, __tsan_, __lsan_, __sanitizer_ and __sancov_ families) to a linker response file
# that lets shared objects leave them unresolved.
function(moxicam_sanitizer_runtime_names)
  if(MOXICAM_SANITIZER STREQUAL "address")
    set(runtime asan)
  else()
    set(runtime tsan)
  endif()
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-runtime-dir OUTPUT_VARIABLE dir
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  # The runtime and its parts (the C++ handlers among them), and UBSan's own.
  file(GLOB archives ${dir}/libclang_rt.${runtime}*-${CMAKE_SYSTEM_PROCESSOR}.a
                     ${dir}/libclang_rt.ubsan_standalone*-${CMAKE_SYSTEM_PROCESSOR}.a)
  if(NOT archives)
    message(FATAL_ERROR "the sanitizer runtime is missing from ${dir}")
  endif()
  # nm names the archives' empty members (other systems' sources) on its error output.
  execute_process(COMMAND ${CMAKE_NM} -g --defined-only ${archives} OUTPUT_VARIABLE symbols
                  RESULT_VARIABLE failed ERROR_QUIET)
  if(failed)
    message(FATAL_ERROR "cannot read the symbols of ${archives}")
  endif()
  string(REGEX MATCHALL "[ \t](__(asan|ubsan|tsan|lsan|sanitizer|sancov)_[A-Za-z0-9_]+)" names "${symbols}")
  list(TRANSFORM names STRIP)
  list(REMOVE_DUPLICATES names)
  list(SORT names)
  list(TRANSFORM names PREPEND "--ignore-unresolved-symbol=")
  list(JOIN names "\n" body)
  set(file ${CMAKE_BINARY_DIR}/sanitizer-runtime-names.rsp)
  moxicam_write_if_changed(${file} "${body}\n")
  foreach(kind SHARED MODULE)
    set(CMAKE_${kind}_LINKER_FLAGS "${CMAKE_${kind}_LINKER_FLAGS} -Wl,@${file}" PARENT_SCOPE)
  endforeach()
endfunction()

# What the thread build leaves out: the tests of code that runs on one thread (parsers, values,
# drawing, paths, the install helper's steps) and of the products' layout (the folders with the
# build's rules, the products' load paths and the tools' scripts say so themselves). ThreadSanitizer
# finds nothing there that the address build does not, and building and running them under it
# took a third of CI's time on a small machine. The end-to-end tests of the installer rows and
# of the broadcast switch go too: the application's threads are checked by its own end-to-end
# test, the install helper's and the digitizer host's by theirs.
set(MOXICAM_THREAD_BUILD_LEAVES_OUT
  ".*_ExportedNames"
  "InstallHelper_.*" "MoxicamInstaller_AuthDittoSystem_test"
  "MoxicamApp_(InstallerEndToEnd|BroadcastEndToEnd|ApplicationBundle|NQNoCameraFramePixelBuffer)_test"
  "CoreFoundation_CF(AttributedString|Base|BundleEmbeddedInfo|Collections|Date|Error|Number|PropertyList|String|URL|UUID|XML)_test"
  "Foundation_NS(Array|Bridging|Data|Date|Dictionary|Exception|FileManager|IndexSet|KeyValueCoding|KeyedArchiver|PropertyListSerialization|Set|String\\+Values|String|URL|ValueTransformer|Value)_test"
  "(asl_asl|CoreServices_CoreServices|Carbon_Files|CoreText_CTLine|CoreMedia_CMTime|dns_sd_TXTRecord)_test"
  "(IOKit_MachineIdentity|Security_SecCode|SystemConfiguration_ConsoleUser)_test" "Accelerate_.*"
  "CoreGraphics_CG(BitmapContext|PDFDocument)_test"
  "AppKit_(Drawing|NSBitmapImageRep|NSColor|NSImage|Controls|NSSlider|NSTableView|NSArrayController|NSSavePanel|NSPasteboard)_test"
  "CoreX_(CoreNumberedFilename|CoreStrings|CoreSystem|CoreUnixPath|CoreXMLTree|LFSRef|LHFSUnicodeName|TCFString|CorePlugInBundle)_test"
  "CoreG_.*" "UVideoFrameBuffer_(CGImageBuffer|Format)_test" "URequirements_Required(StatusText|StreamError)_test"
  "NQFoundationCoreMediaIO_PropertyMap_test" "NQFoundationGrabber_(UQuartzWindowInfo|UGrabberAppWindow)_test"
  "WithRequirements_MediaReporters_test"
  "CocoaFoundation_(NSDatazer|NSDictionary_PropertyListArchiving|NSUIDesignCodes|UILocalLanguageStringID|NibOnlyClass)_test"
  "UICocoaControls_.*" "UICocoaMouseKeys_.*" "UICocoaViews_(ColorContentView|GlossyView|GradientView|MultiView)_test"
  "UICocoaWindows_PDFSkin_test" "UIParamMapping_.*" "CocoaGraphics_.*"
  "IOSurfaceSharingWindowMessage_(CRC32MSBFirst|IOSurfaceMessagePacket|IOSurfaceSharingNSWindowName)_test"
  "UDPLoopbackMessage_UDPLoopBackMessageData_test" "IOSurfaceSharing_IOSurfaceConnectionClientID_test"
  "CFAudioServerPlugIn_(CFPropertyMap|CFAudioServerPlugInProperties|CFAudioServerPlugInRouting)_test"
  "NQCAPlayThroughAudio_(GraphNodeUnitVarispeed|NQCoreAudioObjectProperties)_test"
  "UCoreMIDI_UFMIDIMessageParser_test" "CoreMIDI_MIDISequencerEvents_test"
  "QVDigitizer_(Q_2vuy_data|UCodeEntitlements)_test")

if(MOXICAM_SANITIZER)
  add_compile_options(${moxicam_sanitizer_flags} -fno-omit-frame-pointer)
  add_link_options(${moxicam_sanitizer_flags})
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    moxicam_sanitizer_runtime_names()
    if(MOXICAM_SANITIZER STREQUAL "address")
      set(MOXICAM_LIBFUZZER ON)
    endif()
  endif()
endif()
