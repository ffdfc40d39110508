# Run by cpack on the installed files before it makes the package (CPACK_PRE_BUILD_SCRIPTS):
# gives them the layout of a Debian system. The data folders go to /usr/share/tarvex; the window
# program, which finds language/ and help/ in the folder above its own, moves to the program
# folder /usr/lib/tarvex/bin with links to them beside bin/, and /usr/bin/tarvex becomes a link to
# it. The documents Debian asks of every package go to /usr/share/doc/tarvex.
set(usr ${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX})
foreach(installed bin/tarvex bin/tarvex-convert language/English.ini help/Introduction.htm)
    if(NOT EXISTS ${usr}/${installed})
        message(FATAL_ERROR "The installation holds no ${installed}: the package cannot be made")
    endif()
endforeach()

file(MAKE_DIRECTORY ${usr}/share/tarvex ${usr}/lib/tarvex/bin)
foreach(folder language help)
    file(RENAME ${usr}/${folder} ${usr}/share/tarvex/${folder})
    file(CREATE_LINK ../../share/tarvex/${folder} ${usr}/lib/tarvex/${folder} SYMBOLIC)
endforeach()
file(RENAME ${usr}/bin/tarvex ${usr}/lib/tarvex/bin/tarvex)
file(CREATE_LINK ../lib/tarvex/bin/tarvex ${usr}/bin/tarvex SYMBOLIC)

set(doc ${usr}/share/doc/${CPACK_PACKAGE_NAME})
file(MAKE_DIRECTORY ${doc})
configure_file(${CPACK_TARVEX_PACKAGING_DIR}/copyright ${doc}/copyright COPYONLY)
# The changelog of a native package: one entry, of this version. SOURCE_DATE_EPOCH, when set,
# gives its date.
string(TIMESTAMP CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(${CPACK_TARVEX_PACKAGING_DIR}/changelog.in ${doc}/changelog @ONLY)
execute_process(COMMAND gzip -9 -n -f ${doc}/changelog RESULT_VARIABLE zipped)
if(NOT zipped EQUAL 0)
    message(FATAL_ERROR "gzip could not compress the changelog")
endif()
