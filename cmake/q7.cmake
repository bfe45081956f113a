# Build rules shared by every component. The same sources build for the board
# (Q7_TARGET) and for the host twin; only the seams differ (see sim/).

set(Q7_ROOT ${CMAKE_SOURCE_DIR})

if(CMAKE_SYSTEM_NAME STREQUAL "Generic")
  set(Q7_TARGET ON)
else()
  set(Q7_TARGET OFF)
endif()

set(Q7_SYSTEM_FLAGS
  -std=c++20 -ffreestanding -fno-exceptions -fno-rtti -fno-threadsafe-statics
  -fno-use-cxa-atexit -nostdinc -fno-stack-protector -Wall -Wextra -Wno-unused-parameter -Werror)
if(Q7_TARGET)
  list(APPEND Q7_SYSTEM_FLAGS -mcpu=arm926ej-s -marm -nostdlib)
else()
  # The rename list, forced into every system source: the system's C runtime
  # shares the host test programs with the host's C library.
  set(Q7_HOST_NAMES ${Q7_ROOT}/sim/seam/host_names.h)
  list(APPEND Q7_SYSTEM_FLAGS -include ${Q7_HOST_NAMES} -fno-pie)
endif()

# Headers every system component sees, on the board and in the twin: the
# language's freestanding headers (include/freestanding, which the kernel
# shares) and the C runtime's own.
set(Q7_SYSTEM_INCLUDES
  ${Q7_ROOT}/include
  ${Q7_ROOT}/include/freestanding
  ${Q7_ROOT}/libs/c/include
  ${Q7_ROOT}/libs/c/include/sys-userspace/arch-arm
  ${Q7_ROOT}/tasks/libq7/include)
# The hardware seam: each build has one arch/io.h. The board's is plain
# volatile loads and stores; sim/seam holds all that system code may see of
# the twin, its arch/io.h into the device models and the rename list.
if(Q7_TARGET)
  list(APPEND Q7_SYSTEM_INCLUDES ${Q7_ROOT}/libs/c/board)
else()
  list(APPEND Q7_SYSTEM_INCLUDES ${Q7_ROOT}/sim/seam)
endif()

# q7_library(name DIR <component root> SOURCES ... [INCLUDES ...])
# A static library of system code. DIR is stripped from __FILE__ so BUG reports
# name paths relative to the component (src/memory.cc).
function(q7_library name)
  cmake_parse_arguments(A "" "DIR" "SOURCES;INCLUDES" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES})
  # The host build checks every system library's global names against the
  # host's libraries (tests/host/seam).
  set_property(GLOBAL APPEND PROPERTY q7_system_libraries ${name})
  target_include_directories(${name} PRIVATE ${A_INCLUDES} ${Q7_SYSTEM_INCLUDES})
  target_compile_options(${name} PRIVATE
    $<$<COMPILE_LANGUAGE:CXX>:${Q7_SYSTEM_FLAGS}>
    $<$<COMPILE_LANGUAGE:ASM>:-mcpu=arm926ej-s -marm>
    -fmacro-prefix-map=${A_DIR}/=)
endfunction()

# q7_image(name SCRIPT <linker script> LIBS ... [PREV <image>] [BASE <phys>])
# A board image: one RWX segment, 32 KiB aligned. Its physical base is BASE,
# or the first 32 KiB boundary after the end of image PREV. A script named
# *.ld.S goes through the C preprocessor first, so that it can take the
# addresses of include/q7/abi.
function(q7_image name)
  cmake_parse_arguments(A "" "SCRIPT;PREV;BASE" "LIBS" ${ARGN})
  if(A_SCRIPT MATCHES "\\.ld\\.S$")
    set(script ${CMAKE_BINARY_DIR}/${name}.ld)
    add_custom_command(OUTPUT ${script}
      COMMAND ${CMAKE_C_COMPILER} -E -P -x assembler-with-cpp -I${Q7_ROOT}/include
              -MD -MF ${script}.d -MT ${script} ${A_SCRIPT} -o ${script}
      DEPENDS ${A_SCRIPT} DEPFILE ${script}.d
      COMMENT "Preprocessing the linker script of ${name}")
  else()
    set(script ${A_SCRIPT})
  endif()
  set(base_ld ${CMAKE_BINARY_DIR}/${name}.base.ld)
  if(A_PREV)
    # Through a temporary file, so that a failed next-base leaves no script
    # behind for the next build to take as done.
    add_custom_command(OUTPUT ${base_ld}
      COMMAND ${Q7_ROOT}/tools/next-base $<TARGET_FILE:${A_PREV}> > ${base_ld}.new
      COMMAND ${CMAKE_COMMAND} -E rename ${base_ld}.new ${base_ld}
      DEPENDS ${A_PREV} ${Q7_ROOT}/tools/next-base
      COMMENT "Placing ${name} after ${A_PREV}")
  else()
    # Written only when its text changes: a fresh time stamp on every
    # configure would relink this image and every image placed after it.
    file(CONFIGURE OUTPUT ${base_ld} CONTENT "physical_base = ${A_BASE};\n")
  endif()
  add_custom_target(${name}_base DEPENDS ${base_ld} ${script})
  add_executable(${name} ${Q7_ROOT}/libs/c/crt/sys-userspace/arch-arm/crt0.S)
  add_dependencies(${name} ${name}_base)
  target_compile_options(${name} PRIVATE -mcpu=arm926ej-s -marm)
  # LIBS in dependency order, each library before those it calls.
  target_link_libraries(${name} PRIVATE ${A_LIBS} gcc)
  target_link_options(${name} PRIVATE
    -mcpu=arm926ej-s -marm -nostdlib -nostartfiles -static
    -Wl,-T,${base_ld} -Wl,-T,${script} -Wl,-z,max-page-size=0x8000
    -Wl,--no-warn-rwx-segments -Wl,-Map,${CMAKE_BINARY_DIR}/${name}.map)
  set_target_properties(${name} PROPERTIES SUFFIX ".elf" LINK_DEPENDS "${script};${base_ld}")
endfunction()
