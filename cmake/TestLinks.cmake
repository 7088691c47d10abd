# Gives the program of a test folder one hard link per test, named as the test, beside it
# (a copy where the file system has no hard links). Run after each link of the program:
# cmake -DPROGRAM=<file> -DNAMES=<test>,<test>... -P TestLinks.cmake
get_filename_component(folder ${PROGRAM} DIRECTORY)
string(REPLACE "," ";" names "${NAMES}")
foreach(name ${names})
  file(REMOVE ${folder}/${name})
  file(CREATE_LINK ${PROGRAM} ${folder}/${name} COPY_ON_ERROR)
endforeach()
