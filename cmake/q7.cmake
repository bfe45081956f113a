# Build rules shared by every component, and the board scenarios' API
# (q7_task, q7_boot). The same sources build for the board (Q7_TARGET) and
# for the host twin; only the seams differ (see sim/).

cmake_path(GET CMAKE_CURRENT_LIST_DIR PARENT_PATH Q7_ROOT)

if(CMAKE_SYSTEM_NAME STREQUAL "Generic")
  set(Q7_TARGET ON)
else()
  set(Q7_TARGET OFF)
endif()

set(Q7_SYSTEM_FLAGS
  -std=c++20 -ffreestanding -fno-exceptions -fno-rtti -fno-threadsafe-statics
  -fno-use-cxa-atexit -nostdinc -fno-stack-protector -Wall -Wextra -Wno-unused-parameter -Werror)
if(Q7_TARGET)
  list(APPEND Q7_SYSTEM_FLAGS -nostdlib)
  # The toolchain file's CPU flags on every compile and link. Not through
  # CMAKE_<LANG>_FLAGS_INIT: a build folder configured before they were
  # there keeps its cached flags and would silently build for another core.
  add_compile_options(${Q7_CPU_FLAGS})
  add_link_options(${Q7_CPU_FLAGS})
else()
  # The rename list, forced into every system source: the system's C runtime
  # shares the host test programs with the host's C library.
  set(Q7_HOST_NAMES ${Q7_ROOT}/sim/seam/host_names.h)
  list(APPEND Q7_SYSTEM_FLAGS -include ${Q7_HOST_NAMES} -fno-pie)
endif()
# C sources (a task written in C) are system code too: C17 with the same
# freestanding flags, warnings as errors and -nostdinc, so that only the
# system's headers are found and one it lacks is "No such file or
# directory", never the toolchain C library's. Assembly takes -nostdinc, so
# that its #includes meet the same headers.
set(Q7_SYSTEM_C_FLAGS ${Q7_SYSTEM_FLAGS})
list(REMOVE_ITEM Q7_SYSTEM_C_FLAGS -std=c++20 -fno-exceptions -fno-rtti -fno-threadsafe-statics
     -fno-use-cxa-atexit)
list(PREPEND Q7_SYSTEM_C_FLAGS -std=c17)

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

# The tasks' linker script: linked at TASK_IMAGE_BASE, the stack below
# TASK_STACK_TOP (include/q7/abi/layout.h).
set(Q7_TASK_SCRIPT ${Q7_ROOT}/libs/c/crt/sys-userspace/arch-arm/task.ld.S)
# Where the kernel loads the first boot image, the pager; each further image
# follows at the first 32 KiB boundary after the one before.
set(Q7_IMAGE_BASE 0x208000)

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
    $<$<COMPILE_LANGUAGE:C>:${Q7_SYSTEM_C_FLAGS}>
    $<$<COMPILE_LANGUAGE:ASM>:-nostdinc>
    -fmacro-prefix-map=${A_DIR}/=)
endfunction()

# q7_image(name SCRIPT <linker script> LIBS ...)
# A board image, the rule under q7_task: one RWX segment, 32 KiB aligned.
# The first boot that holds it places it (q7_boot). A script named *.ld.S
# goes through the C preprocessor first, so that it can take the addresses
# of include/q7/abi.
function(q7_image name)
  cmake_parse_arguments(A "" "SCRIPT" "LIBS" ${ARGN})
  if(A_SCRIPT MATCHES "\\.ld\\.S$")
    set(script ${CMAKE_BINARY_DIR}/${name}.ld)
    add_custom_command(OUTPUT ${script}
      COMMAND ${CMAKE_C_COMPILER} -E -P -x assembler-with-cpp -I${Q7_ROOT}/include
              -MD -MF ${script}.d -MT ${script} ${A_SCRIPT} -o ${script}
      DEPENDS ${A_SCRIPT} DEPFILE ${script}.d
      COMMENT "Preprocessing the linker script of ${name}")
    add_custom_target(${name}_script DEPENDS ${script})
  else()
    set(script ${A_SCRIPT})
  endif()
  set(base_ld ${CMAKE_BINARY_DIR}/${name}.base.ld)
  add_executable(${name} ${Q7_ROOT}/libs/c/crt/sys-userspace/arch-arm/crt0.S)
  if(TARGET ${name}_script)
    add_dependencies(${name} ${name}_script)
  endif()
  # LIBS in dependency order, each library before those it calls.
  target_link_libraries(${name} PRIVATE ${A_LIBS} gcc)
  target_link_options(${name} PRIVATE
    -nostdlib -nostartfiles -static
    -Wl,-T,${base_ld} -Wl,-T,${script} -Wl,-z,max-page-size=0x8000
    -Wl,--no-warn-rwx-segments -Wl,-Map,${CMAKE_BINARY_DIR}/${name}.map)
  set_target_properties(${name} PROPERTIES SUFFIX ".elf" LINK_DEPENDS "${script};${base_ld}"
    Q7_IMAGE ON)
  set_property(GLOBAL APPEND PROPERTY q7_images ${name})
endfunction()

# q7_place(image after base by): places `image` at the first 32 KiB boundary
# after image `after`, or at `base` when `after` is empty, through the
# script <image>.base.ld its link reads; `by` names who placed it.
function(q7_place name after base by)
  set(base_ld ${CMAKE_BINARY_DIR}/${name}.base.ld)
  if(after)
    # Through a temporary file, so that a failed next-base leaves no script
    # behind for the next build to take as done.
    add_custom_command(OUTPUT ${base_ld}
      COMMAND ${Q7_ROOT}/tools/next-base $<TARGET_FILE:${after}> > ${base_ld}.new
      COMMAND ${CMAKE_COMMAND} -E rename ${base_ld}.new ${base_ld}
      DEPENDS ${after} ${Q7_ROOT}/tools/next-base
      COMMENT "Placing ${name} after ${after}")
    add_custom_target(${name}_base DEPENDS ${base_ld})
    add_dependencies(${name} ${name}_base)
  else()
    # Written only when its text changes: a fresh time stamp on every
    # configure would relink this image and every image placed after it.
    file(CONFIGURE OUTPUT ${base_ld} CONTENT "physical_base = ${base};\n")
  endif()
  set_target_properties(${name} PROPERTIES Q7_AFTER "${after}" Q7_PLACED_BY "${by}")
endfunction()

# q7_task(name [SOURCES <file>...] [LIBS <library>...] [INCLUDES <dir>...]
#         [DEFINES <definition>...] [SCRIPT <linker script>] [WHOLE]
#         [EXIT_ON_RETURN])
# A task image, as the system's own (pagerd, ipctest, synctest) and the
# scenarios' are built. SOURCES, named relative to this
# folder as BUG reports print them, build the system library <name>_lib,
# with INCLUDES and tests/target/include (verdict.h) on its include path and
# DEFINES defined. The image links <name>_lib, then LIBS, the C runtime and
# the binding library, through SCRIPT (by default the tasks' task.ld.S).
# WHOLE links <name>_lib and LIBS whole, for code that no call reaches but
# the image must carry. The boots that hold the image place it.
# EXIT_ON_RETURN: main's return ends the task as exit(main's result) does;
# without it the task idles in its start-up code (crt0's call of main goes
# to the runtime's __wrap_main instead, which calls exit).
function(q7_task name)
  cmake_parse_arguments(A "WHOLE;EXIT_ON_RETURN" "SCRIPT" "SOURCES;LIBS;INCLUDES;DEFINES" ${ARGN})
  if(A_UNPARSED_ARGUMENTS OR ((A_INCLUDES OR A_DEFINES) AND NOT A_SOURCES))
    message(FATAL_ERROR "q7_task(${name}): unknown arguments \"${A_UNPARSED_ARGUMENTS}\", "
                        "or INCLUDES or DEFINES without SOURCES")
  endif()
  set(libs ${A_LIBS})
  if(A_SOURCES)
    q7_library(${name}_lib DIR ${CMAKE_CURRENT_SOURCE_DIR} SOURCES ${A_SOURCES}
               INCLUDES ${A_INCLUDES} ${Q7_ROOT}/tests/target/include)
    target_compile_definitions(${name}_lib PRIVATE ${A_DEFINES})
    list(PREPEND libs ${name}_lib)
  endif()
  if(A_WHOLE)
    set(libs -Wl,--whole-archive ${libs} -Wl,--no-whole-archive)
  endif()
  if(NOT A_SCRIPT)
    set(A_SCRIPT ${Q7_TASK_SCRIPT})
  endif()
  q7_image(${name} SCRIPT ${A_SCRIPT} LIBS ${libs} q7c q7)
  if(A_EXIT_ON_RETURN)
    # main asked for from the start: the wrapper that calls it comes later
    # in the link than the task's own library.
    target_link_options(${name} PRIVATE -Wl,--wrap=main -Wl,--undefined=main)
  endif()
  # An image of a test task's library runs its main, which syncs with the
  # pager once: the boot checker's default count of syncs (q7_boot).
  if("ipctest_lib" IN_LIST A_LIBS OR "synctest_lib" IN_LIST A_LIBS)
    set_target_properties(${name} PROPERTIES Q7_SYNCS 1)
  endif()
endfunction()

# The most boot images a pager takes: it reads the boot descriptor into a
# buffer of its own, and the real pager's header says how many images that
# holds.
function(q7_pager_image_limit out)
  set(header ${Q7_ROOT}/tasks/pagerd/include/kdata.h)
  file(STRINGS ${header} line REGEX "^static_assert\\(BOOTDESC_MAX_IMAGES == [0-9]+\\);")
  if(NOT line MATCHES "== ([0-9]+)")
    message(FATAL_ERROR "${header}: no static_assert(BOOTDESC_MAX_IMAGES == N), "
                        "which says how many boot images the pager takes")
  endif()
  set(${out} ${CMAKE_MATCH_1} PARENT_SCOPE)
endfunction()

# q7_boot(name IMAGES <image>... [HALT <source>] [KERNEL <kernel object library>]
#         [PAGER_IMAGES <n>])
# Writes ${CMAKE_BINARY_DIR}/<name>.elf: the kernel at 0, each image at its
# physical address, and the table the kernel's boot data is built from.
# IMAGES are in boot-descriptor order: the pager first (thread 0), then the
# tasks it starts as threads 1, 2, ...; an image named again is loaded once
# and started again. An image no boot placed yet goes at the first 32 KiB
# boundary after the image before it, the first at Q7_IMAGE_BASE; one
# already placed must follow the same image here, for it has one physical
# place. HALT is the kernel's stop after a panic: by default the semihosting
# exit that ends QEMU at once; kernel/src/halt.cc leaves the board stopped.
# KERNEL defaults to kernel_core. PAGER_IMAGES: the most images the boot's
# pager takes, for a pager of the scenario's own whose boot-descriptor buffer
# is larger than the real pager's.
function(q7_boot name)
  cmake_parse_arguments(A "" "HALT;KERNEL;PAGER_IMAGES" "IMAGES" ${ARGN})
  list(LENGTH A_IMAGES count)
  if(A_PAGER_IMAGES)
    set(limit ${A_PAGER_IMAGES})
  else()
    q7_pager_image_limit(limit)
  endif()
  if(count EQUAL 0 OR count GREATER limit)
    message(FATAL_ERROR "q7_boot(${name}): ${count} images, but a pager takes 1 to ${limit} "
                        "(its boot-descriptor buffer, tasks/pagerd/include/kdata.h)")
  endif()
  if(NOT A_KERNEL)
    set(A_KERNEL kernel_core)
  endif()
  if(NOT A_HALT)
    set(A_HALT ${Q7_ROOT}/kernel/src/halt_semihost.cc)
  endif()

  set(prev "")
  set(seen)
  set(elfs)
  set(syncs 0)
  foreach(img ${A_IMAGES})
    list(APPEND elfs $<TARGET_FILE:${img}>)
    get_property(syncing TARGET ${img} PROPERTY Q7_SYNCS SET)
    if(syncing)
      math(EXPR syncs "${syncs} + 1")
    endif()
    if(img IN_LIST seen)
      continue()
    endif()
    if(NOT TARGET ${img})
      message(FATAL_ERROR "q7_boot(${name}): no image ${img} (q7_task or q7_image before the boot)")
    endif()
    get_target_property(is_image ${img} Q7_IMAGE)
    if(NOT is_image)
      message(FATAL_ERROR "q7_boot(${name}): ${img} is not an image of q7_task or q7_image")
    endif()
    get_property(placed TARGET ${img} PROPERTY Q7_AFTER SET)
    if(placed)
      get_target_property(after ${img} Q7_AFTER)
      if(NOT "${after}" STREQUAL "${prev}")
        get_target_property(by ${img} Q7_PLACED_BY)
        if(after STREQUAL "")
          set(after "nothing")
        endif()
        if(prev STREQUAL "")
          set(prev "nothing")
        endif()
        message(FATAL_ERROR "q7_boot(${name}): ${img} follows ${after} in memory (placed by ${by}), "
                            "so it cannot follow ${prev} here; give this boot an image of its own")
      endif()
    else()
      q7_place(${img} "${prev}" ${Q7_IMAGE_BASE} "${name}")
    endif()
    list(APPEND seen ${img})
    set(prev ${img})
  endforeach()

  set_property(GLOBAL APPEND PROPERTY q7_boots ${name})
  set(gen ${CMAKE_BINARY_DIR}/boot-gen/${name})
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/boot-gen)
  # How many of the boot's tasks sync with the pager, for the boot checker.
  file(CONFIGURE OUTPUT ${gen}-syncs.txt CONTENT "${syncs}\n")
  add_custom_command(
    OUTPUT ${gen}-images.S ${gen}-images.ld ${gen}-images.cc ${gen}-images.txt
    COMMAND python3 ${Q7_ROOT}/tools/pack-boot ${gen} ${elfs}
    DEPENDS ${A_IMAGES} ${Q7_ROOT}/tools/pack-boot
    COMMENT "Packing ${name}: ${A_IMAGES}")
  add_executable(${name} ${gen}-images.S ${gen}-images.cc ${A_HALT} $<TARGET_OBJECTS:${A_KERNEL}>)
  # The kernel's own include path: the packed table includes its boot.h.
  target_include_directories(${name} PRIVATE $<TARGET_PROPERTY:${A_KERNEL},INCLUDE_DIRECTORIES>)
  target_compile_options(${name} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:${Q7_SYSTEM_FLAGS}>)
  target_link_libraries(${name} PRIVATE gcc)
  set(kernel_ld ${Q7_ROOT}/kernel/kernel.ld)
  target_link_options(${name} PRIVATE
    -nostdlib -nostartfiles -static
    -Wl,-T,${kernel_ld} -Wl,-T,${gen}-images.ld -Wl,-z,max-page-size=0x1000
    -Wl,--no-warn-rwx-segments -Wl,-Map,${gen}.map)
  set_target_properties(${name} PROPERTIES SUFFIX ".elf"
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}
    LINK_DEPENDS "${kernel_ld};${gen}-images.ld")
endfunction()

# Every image must be in some boot, or nothing places it and its link fails
# for want of a base: say so when the configure ends.
function(q7_check_placed)
  get_property(images GLOBAL PROPERTY q7_images)
  foreach(img ${images})
    get_property(placed TARGET ${img} PROPERTY Q7_AFTER SET)
    if(NOT placed)
      message(FATAL_ERROR "image ${img} is in no q7_boot, so nothing places it in memory")
    endif()
  endforeach()
endfunction()

# The boot ELFs and their generated files (boot-gen/) of boots no longer
# declared, such as a removed scenario's, deleted when the configure ends:
# the boot tests take every boot ELF of the build folder for one to check.
function(q7_clean_stale_boots)
  get_property(boots GLOBAL PROPERTY q7_boots)
  file(GLOB elfs ${CMAKE_BINARY_DIR}/*.elf)
  file(GLOB generated ${CMAKE_BINARY_DIR}/boot-gen/*)
  foreach(f ${elfs} ${generated})
    cmake_path(GET f FILENAME file)
    string(REGEX REPLACE "(-images\\.(S|ld|cc|txt)|-syncs\\.txt|-[0-9]+\\.bin|\\.map|\\.elf)$" "" boot ${file})
    if(NOT boot IN_LIST boots)
      message(STATUS "Removing ${file}, of a boot no longer declared")
      file(REMOVE ${f})
    endif()
  endforeach()
endfunction()
if(Q7_TARGET)
  cmake_language(DEFER CALL q7_check_placed)
  cmake_language(DEFER CALL q7_clean_stale_boots)
endif()
