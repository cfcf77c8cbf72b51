# LAUNCHER_SANITIZE selects the sanitizers of the whole build: the debug
# preset uses AddressSanitizer with UndefinedBehaviorSanitizer, the tsan preset
# ThreadSanitizer. The fuzz preset adds libFuzzer's coverage hooks everywhere;
# only the fuzzer executables link libFuzzer's main.
if(LAUNCHER_SANITIZE)
  set(_flags "")
  foreach(s IN LISTS LAUNCHER_SANITIZE)
    list(APPEND _flags "-fsanitize=${s}")
    # GCC and Clang name the sanitizer in use differently (or not at all):
    # the code asks LAUNCHER_SANITIZE_ADDRESS, _UNDEFINED or _THREAD.
    string(TOUPPER "${s}" _name)
    add_compile_definitions(LAUNCHER_SANITIZE_${_name}=1)
  endforeach()
  list(APPEND _flags -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_compile_options(${_flags})
  add_link_options(${_flags})
endif()
if(LAUNCHER_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
