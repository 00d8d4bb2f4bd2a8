# Caches: the IFF chunk files, the Maya cache description, cache file and
# channel data, PC2 point caches, FbxCache and the Alembic archive adapter.
find_package(LibXml2 REQUIRED)
find_library(MINIZIP_LIBRARY minizip REQUIRED)
target_sources(fbxsdk PRIVATE
  components/iff/iffchunk.cpp components/iff/iffcf.cpp components/iff/iffblock.cpp components/iff/awiff.cpp components/filelib/filelib.cpp components/filelib/awfilepath.cpp components/filelib/awfileresource.cpp
  components/aw/awstring.cpp
  components/aw/awCache/awcachedescription.cpp components/aw/awCache/awcachefileiffio.cpp
  components/aw/awCache/awcachefile.cpp
  scene/cache/fbxpointcache2.cpp scene/cache/fbxmayacacheadapter.cpp scene/cache/fbxcache.cpp
  fileio/alembic/fbxalembicadapter.cpp fileio/alembic/fbxalembicimport.cpp fileio/alembic/fbxreaderalembic.cpp
  fileio/zip/fbxreaderzip.cpp fileio/common/fbxbufferedfile.cpp fileio/common/fbxentryview.cpp
)
target_link_libraries(fbxsdk PRIVATE LibXml2::LibXml2 kam_abc ${MINIZIP_LIBRARY})

cindrova_tests(fbxsdk_cache_tests
  SOURCES tests/cache/iff_test.cpp tests/cache/iff_buffer_test.cpp tests/cache/cache_description_test.cpp
          tests/cache/maya_cache_test.cpp tests/cache/pc2_test.cpp tests/cache/alembic_test.cpp tests/cache/zip_test.cpp tests/builtin_formats_test.cpp tests/real_files_test.cpp tests/cache/buffered_file_test.cpp tests/cache/filelib_test.cpp tests/cache/awstring_test.cpp
  DEPS fbxsdk kam_abc kio kts ${MINIZIP_LIBRARY}
)

# The cache readers' fuzz target, built by scripts/fuzz-reader.sh with clang.
if(CINDROVA_FUZZ)
  add_executable(cache_fuzz fuzz/cache_fuzz.cpp)
  target_link_libraries(cache_fuzz PRIVATE fbxsdk)
  target_link_options(cache_fuzz PRIVATE -fsanitize=fuzzer)
endif()
