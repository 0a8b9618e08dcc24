# Convenience front end over the CMake presets.
JOBS ?= $(shell nproc)

# Seconds per fuzz target in the smoke run; the targets run as many at once
# as there are processors.
FUZZ_SECONDS ?= 15

.PHONY: all build check demo fuzz dist clean

all: build

# Each entry point first installs the Debian packages it needs that are
# missing (as root), or says which ones to install; with all of them there
# it does nothing.
build:
	scripts/ensure-packages.sh build
	cmake --preset default
	cmake --build --preset default -j $(JOBS)

# The whole suite, in the release build and again under the sanitizers,
# then every fuzz target for FUZZ_SECONDS on its corpus; last the Windows
# cross build, its unit tests and the end-to-end cases of the release build
# against its .exe files under wine64 (tests/windows_suite.cmake). A
# Windows case that fails is run once more: on two loaded cores wine once
# started a program that printed nothing and gave status 1, a case that
# passed alone forty times after; a case that fails for a fault fails twice.
check:
	scripts/ensure-packages.sh check
	cmake --preset default
	cmake --build --preset default -j $(JOBS)
	ctest --preset default -j $(JOBS)
	cmake --preset sanitize
	cmake --build --preset sanitize -j $(JOBS)
	ctest --preset sanitize -j $(JOBS)
	fuzz/smoke.sh $(FUZZ_SECONDS)
	cmake --preset windows -DBUILD_TESTS=ON
	cmake --build --preset windows -j $(JOBS)
	ctest --test-dir build/windows -j $(JOBS) --output-on-failure --repeat until-pass:2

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

demo: build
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
# stripped), the manual pages as plain ASCII text (an ASCII '-' stays one
# in every option, for copying into a command line), the README and the
# licence.
VERSION := $(shell grep '^project' CMakeLists.txt | grep -o 'VERSION [0-9.]*' | cut -d' ' -f2)
DIST = extractors-$(VERSION)-windows-x86_64

dist:
	cmake --preset windows
	cmake --build --preset windows -j $(JOBS)
	rm -rf build/dist && mkdir -p build/dist/$(DIST)
	for program in unpackres unarchive restool; do \
	  x86_64-w64-mingw32-strip -o build/dist/$(DIST)/$$program.exe build/windows/$$program/$$program.exe || exit 1; \
	done
	for page in man/*.1; do \
	  groff -t -man -Tascii -P-cbou -rHY=0 "$$page" > build/dist/$(DIST)/$$(basename "$$page" .1).txt || exit 1; \
	done
	cp README.md build/dist/$(DIST)/README.md
	cp LICENSE build/dist/$(DIST)/LICENSE.txt
	cd build/dist && cmake -E tar cf $(DIST).zip --format=zip $(DIST)
	@echo "build/dist/$(DIST).zip"

clean:
	rm -rf build demo-out
