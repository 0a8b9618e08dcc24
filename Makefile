# Convenience front end over the CMake presets.
JOBS ?= $(shell nproc)

FUZZ_SECONDS ?= 30

.PHONY: all build check demo fuzz clean

all: build

build:
	cmake --preset default
	cmake --build --preset default -j $(JOBS)

# The whole suite, in the release build and again under the sanitizers,
# then every fuzz target for FUZZ_SECONDS on its corpus.
check:
	cmake --preset default
	cmake --build --preset default -j $(JOBS)
	ctest --preset default -j $(JOBS)
	cmake --preset sanitize
	cmake --build --preset sanitize -j $(JOBS)
	ctest --preset sanitize -j $(JOBS)
	fuzz/smoke.sh $(FUZZ_SECONDS)

# Every fuzz target at once for FUZZ_SECONDS (fuzz/run.sh runs one).
fuzz:
	fuzz/smoke.sh $(FUZZ_SECONDS)

# Unpacks the bundled samples into demo-out/ and shows what was written.
# unarchive extracts into its working directory, so it runs inside
# demo-out/archive.
demo: build
	rm -rf demo-out && mkdir -p demo-out/resources demo-out/volume demo-out/archive
	build/default/unpackres/unpackres samples/sample.res demo-out/resources
	@echo
	cd samples/volume && ../../build/default/unpackres/unpackres vol.cnf ../../demo-out/volume
	@echo
	cd demo-out/archive && ../../build/default/unarchive/unarchive ../../samples/sample.arc
	@echo; echo "Files written:"; find demo-out -type f | sort | xargs ls -l

clean:
	rm -rf build demo-out
