# Convenience front end over the CMake presets.
#
# Parallel jobs: make's own -j N (also through MAKEFLAGS), else JOBS=N, else
# one per processor. JOBS=N on the command line wins over -j. The value is
# read when a recipe runs: only there does MAKEFLAGS hold the -j.
JOBS ?= $(or $(patsubst -j%,%,$(filter -j%,$(MAKEFLAGS))),$(shell nproc))
# cmake runs make again for the build: without make's jobserver settings it
# takes the -j it is given, and says nothing of the jobserver.
CMAKE = env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL cmake
CTEST = env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL ctest
# Where `make install` puts the programs, and `make uninstall` takes them
# from (DESTDIR is honoured too).
PREFIX ?= /usr/local

# Seconds per fuzz target in the smoke run; the targets run as many at once
# as there are processors.
FUZZ_SECONDS ?= 10

.PHONY: all build programs check demo fuzz dist dist-check deb deb-check install uninstall clean
# One target at a time, each with its own -j inside.
.NOTPARALLEL:

all: build

# Each entry point first installs the Debian packages it needs that are
# missing (as root), or says which ones to install; with all of them there
# it does nothing.
build:
	scripts/ensure-packages.sh build
	$(CMAKE) --preset default
	$(CMAKE) --build --preset default -j $(JOBS)

# The three programs alone, the build's output in build/programs.log (its
# last lines shown when it fails).
programs:
	@scripts/ensure-packages.sh build
	@mkdir -p build
	@echo "Building unpackres, unarchive and restool (log: build/programs.log) ..."
	@if ! { $(CMAKE) --preset default && \
	        $(CMAKE) --build --preset default -j $(JOBS) --target unpackres unarchive restool; } \
	      >build/programs.log 2>&1; then \
	  tail -n 40 build/programs.log; echo "The build failed; the whole log is build/programs.log." >&2; exit 1; \
	fi

# The whole suite, in the release build and again under the sanitizers,
# then every fuzz target for FUZZ_SECONDS on its corpus; last the Windows
# cross build, its unit tests and the end-to-end cases of the release build
# against its .exe files under wine64 (tests/windows/windows_suite.cmake); the
# Debian package and the Windows release archive are built and their
# contents checked (tests/packaging/deb_check.sh, tests/packaging/dist_check.sh). A
# Windows case that fails is run once more: on two loaded cores wine once
# started a program that printed nothing and gave status 1, a case that
# passed alone forty times after; a case that fails for a fault fails twice.
check:
	scripts/ensure-packages.sh check
	$(CMAKE) --preset default
	$(CMAKE) --build --preset default -j $(JOBS)
	$(CTEST) --preset default -j $(JOBS)
	$(MAKE) deb-check
	$(CMAKE) --preset sanitize
	$(CMAKE) --build --preset sanitize -j $(JOBS)
	$(CTEST) --preset sanitize -j $(JOBS)
	fuzz/smoke.sh $(FUZZ_SECONDS)
	$(CMAKE) --preset windows -DBUILD_TESTS=ON
	$(CMAKE) --build --preset windows -j $(JOBS)
	$(CTEST) --test-dir build/windows -j $(JOBS) --output-on-failure --repeat until-pass:2
	$(MAKE) dist-check

# Every fuzz target for FUZZ_SECONDS, nproc at a time, after one build of
# them all (fuzz/run.sh runs one).
fuzz:
	fuzz/smoke.sh $(FUZZ_SECONDS)

# Unpacks the bundled samples into demo-out/ and shows what was written.
# unarchive extracts into its working directory, so it runs inside
# demo-out/archive. Then restool lists the samples, extracts them again and
# the two sets of files are compared (restool puts each file of the volume
# set in a folder of its own, unpackres all in one); last a round trip: create a resource
# file and an archive from those files, extract them, compare.
RESTOOL = build/default/restool/restool

demo: programs
	rm -rf demo-out && mkdir -p demo-out/resources demo-out/volume demo-out/archive
	build/default/unpackres/unpackres samples/sample.res demo-out/resources
	@echo
	cd samples/volume && ../../build/default/unpackres/unpackres vol.cnf ../../demo-out/volume
	@echo
	cd demo-out/archive && ../../build/default/unarchive/unarchive ../../samples/sample.arc
	@echo; echo "Files written:"; find demo-out -type f | sort | xargs ls -l
	@echo
	$(RESTOOL) list samples/sample.res samples/sample.arc samples/volume/vol.cnf
	@echo
	$(RESTOOL) extract -d demo-out/restool/resources samples/sample.res
	$(RESTOOL) extract -d demo-out/restool/volume samples/volume/vol.cnf
	$(RESTOOL) extract -d demo-out/restool/archive samples/sample.arc
	@echo
	diff -r demo-out/resources demo-out/restool/resources
	for f in demo-out/restool/volume/*/*; do cmp "$$f" "demo-out/volume/$$(basename "$$f")" || exit 1; done
	test "$$(ls demo-out/restool/volume/*/* | wc -l)" -eq "$$(ls demo-out/volume | wc -l)"
	diff -r demo-out/archive demo-out/restool/archive
	@echo "restool extract gave the same files as unpackres and unarchive."
	@echo
	mkdir -p demo-out/roundtrip
	$(RESTOOL) create demo-out/roundtrip/all.res demo-out/volume/* demo-out/archive/*
	$(RESTOOL) create demo-out/roundtrip/all.arc demo-out/volume/* demo-out/archive/*
	$(RESTOOL) list demo-out/roundtrip/all.res demo-out/roundtrip/all.arc
	$(RESTOOL) extract -q -d demo-out/roundtrip/from-res demo-out/roundtrip/all.res
	$(RESTOOL) extract -q -d demo-out/roundtrip/from-arc demo-out/roundtrip/all.arc
	for f in demo-out/volume/* demo-out/archive/*; do \
	  cmp "$$f" "demo-out/roundtrip/from-res/$$(basename "$$f")" && \
	  cmp "$$f" "demo-out/roundtrip/from-arc/$$(basename "$$f")" || exit 1; \
	done
	@echo "create, then extract, gave back every file byte for byte."

# The release archive for Windows, build/dist/$(DIST).zip: the three .exe
# files of the windows preset (cross-built, linked statically, symbols
# stripped), a README.txt for Windows users (docs/windows-readme.txt), the
# manual pages as plain ASCII text (an ASCII '-' stays one in every option,
# for copying into a command line), the docs/ pages and the full README as
# text in docs\, and the licence; every text file with CRLF line ends, as
# Windows editors expect. An existing windows build (`make check`
# configures it with its tests) is built as it is, its three programs only.
VERSION := $(shell grep '^project' CMakeLists.txt | grep -o 'VERSION [0-9.]*' | cut -d' ' -f2)
DIST = extractors-$(VERSION)-windows-x86_64
TO_CRLF = sed -e 's/\r$$//' -e 's/$$/\r/'

dist:
	test -f build/windows/CMakeCache.txt || $(CMAKE) --preset windows
	$(CMAKE) --build --preset windows -j $(JOBS) --target unpackres unarchive restool
	rm -rf build/dist && mkdir -p build/dist/$(DIST)/docs
	for program in unpackres unarchive restool; do \
	  x86_64-w64-mingw32-strip -o build/dist/$(DIST)/$$program.exe build/windows/$$program/$$program.exe || exit 1; \
	done
	for page in man/*.1; do \
	  groff -t -man -Tascii -P-cbou -rHY=0 "$$page" | $(TO_CRLF) > build/dist/$(DIST)/$$(basename "$$page" .1).txt || exit 1; \
	done
	for page in docs/*.md; do \
	  $(TO_CRLF) "$$page" > build/dist/$(DIST)/docs/$$(basename "$$page" .md).txt || exit 1; \
	done
	$(TO_CRLF) README.md > build/dist/$(DIST)/docs/full-readme.txt
	$(TO_CRLF) docs/windows-readme.txt > build/dist/$(DIST)/README.txt
	$(TO_CRLF) LICENSE > build/dist/$(DIST)/LICENSE.txt
	cd build/dist && cmake -E tar cf $(DIST).zip --format=zip $(DIST)
	@echo "build/dist/$(DIST).zip"

# The archive made, and its contents checked against the sources.
dist-check: dist
	tests/packaging/dist_check.sh build/dist/$(DIST).zip $(DIST) .

# A Debian package of the programs, their manual pages and the shell
# completions, built by CPack from the default build into
# build/default/package/ (cmake/debian_package.cmake).
deb: programs
	cd build/default && cpack -G DEB
	@ls build/default/package/*.deb

# The package made, checked by lintian, and its contents listed and
# compared (tests/packaging/deb_check.sh).
deb-check: deb
	tests/packaging/deb_check.sh build/default/package/extractors_$(VERSION)_*.deb

# `cmake --install` of the default build under PREFIX (the programs, and
# the library: cmake/library_install.cmake); uninstall removes
# each file that an install under the same PREFIX puts there
# (cmake/uninstall.cmake).
install: programs
	$(CMAKE) --build --preset default -j $(JOBS) --target restool_install_files
	$(CMAKE) --install build/default --prefix "$(PREFIX)"

uninstall:
	@test -f build/default/CMakeCache.txt || { echo "make uninstall: nothing built in build/default" >&2; exit 1; }
	$(CMAKE) -DBUILD_DIR=build/default -DPREFIX="$(PREFIX)" -P cmake/uninstall.cmake

clean:
	rm -rf build demo-out
