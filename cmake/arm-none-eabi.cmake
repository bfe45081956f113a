# Cross toolchain for the ARM926EJ-S images and kernel.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_C_COMPILER arm-none-eabi-gcc)
set(CMAKE_CXX_COMPILER arm-none-eabi-g++)
set(CMAKE_ASM_COMPILER arm-none-eabi-gcc)
set(CMAKE_OBJCOPY arm-none-eabi-objcopy)
# The board's core, in ARM state: every compile and link of the target
# build takes these (cmake/q7.cmake), and so do the commands that call the
# compiler themselves. Also what picks libgcc's multilib.
set(Q7_CPU_FLAGS -mcpu=arm926ej-s -marm)
# No C library to link a test program against while CMake probes the compiler.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
