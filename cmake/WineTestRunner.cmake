# CTest runs the Windows build's programs through wine's 64-bit loader. Debian keeps it out of
# PATH, in /usr/lib/wine; /usr/bin/wine would prefer wine32 when that is installed too. Set
# before any executable target exists: targets take the runner when they are created.
if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
    find_program(PANEFILL_WINE64 NAMES wine64 HINTS /usr/lib/wine)
    if(NOT PANEFILL_WINE64)
        message(WARNING "wine64 not found: the Windows tests build but cannot run here")
    endif()
    set(CMAKE_CROSSCOMPILING_EMULATOR ${PANEFILL_WINE64})
endif()
