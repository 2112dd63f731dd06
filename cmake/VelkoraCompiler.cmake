# Compiler settings shared by every target of the project.

# Our own code builds without warnings; third-party headers come in through
# SYSTEM include paths so their warnings do not count.
add_library(velkora_warnings INTERFACE)
target_compile_options(velkora_warnings INTERFACE
  $<$<COMPILE_LANGUAGE:CXX>:-Wall -Wextra -Wno-unused-parameter>)

option(VELKORA_WERROR "Treat warnings in our code as errors" OFF)
if(VELKORA_WERROR)
  target_compile_options(velkora_warnings INTERFACE -Werror)
endif()

# "Sanitize": AddressSanitizer + UndefinedBehaviorSanitizer, with enough
# optimisation that the end-to-end tests stay quick.
set(VELKORA_SANITIZE_FLAGS "-O1 -g -fno-omit-frame-pointer -fsanitize=address,undefined -fno-sanitize-recover=undefined")
set(CMAKE_C_FLAGS_SANITIZE "${VELKORA_SANITIZE_FLAGS}" CACHE STRING "" FORCE)
set(CMAKE_CXX_FLAGS_SANITIZE "${VELKORA_SANITIZE_FLAGS}" CACHE STRING "" FORCE)
set(CMAKE_EXE_LINKER_FLAGS_SANITIZE "-fsanitize=address,undefined" CACHE STRING "" FORCE)
set(CMAKE_SHARED_LINKER_FLAGS_SANITIZE "-fsanitize=address,undefined" CACHE STRING "" FORCE)
mark_as_advanced(CMAKE_C_FLAGS_SANITIZE CMAKE_CXX_FLAGS_SANITIZE
                 CMAKE_EXE_LINKER_FLAGS_SANITIZE CMAKE_SHARED_LINKER_FLAGS_SANITIZE)

# "Tsan": ThreadSanitizer, for the loader threads.
set(CMAKE_C_FLAGS_TSAN "-O1 -g -fsanitize=thread" CACHE STRING "" FORCE)
set(CMAKE_CXX_FLAGS_TSAN "-O1 -g -fsanitize=thread" CACHE STRING "" FORCE)
set(CMAKE_EXE_LINKER_FLAGS_TSAN "-fsanitize=thread" CACHE STRING "" FORCE)
mark_as_advanced(CMAKE_C_FLAGS_TSAN CMAKE_CXX_FLAGS_TSAN CMAKE_EXE_LINKER_FLAGS_TSAN)

find_program(VELKORA_CCACHE ccache)
if(VELKORA_CCACHE)
  set(CMAKE_C_COMPILER_LAUNCHER ${VELKORA_CCACHE})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${VELKORA_CCACHE})
endif()
