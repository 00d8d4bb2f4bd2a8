# Sourced by the build and test scripts from the checkout's root: the
# compiler cache (ccache, kept outside the checkout) names the paths of this
# checkout relative to it and leaves the build folder out of its keys, so a
# clone in another folder, or a build folder of another name, reuses what an
# earlier build compiled. The checkout is always the base: a base folder
# inherited from another checkout would make every path absolute again and
# every lookup miss. The cache keeps up to 20 GB: the plain, sanitizer,
# ThreadSanitizer and fuzzing builds together take about 5.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-20G}"
