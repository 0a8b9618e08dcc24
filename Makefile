# Convenience front end over the CMake presets.
JOBS ?= $(shell nproc)

.PHONY: all build check demo clean

all: build

build:
	cmake --preset default
	cmake --build --preset default -j $(JOBS)

# The whole suite, in the release build and again under the sanitizers.
check:
	cmake --preset default
	cmake --build --preset default -j $(JOBS)
	ctest --preset default -j $(JOBS)
	cmake --preset sanitize
	cmake --build --preset sanitize -j $(JOBS)
	ctest --preset sanitize -j $(JOBS)

# Unpacks the bundled samples into demo-out/ and shows what was written.
# unarchive extracts into its working directory, so it runs inside
# demo-out/archive.
demo: build
	rm -rf demo-out && mkdir -p demo-out/resources demo-out/archive
	build/default/unpackres/unpackres samples/sample.res demo-out/resources
	@echo; echo "Files written:"; ls -l demo-out/resources
	@echo
	cd demo-out/archive && ../../build/default/unarchive/unarchive ../../samples/sample.arc
	@echo; echo "Files written:"; ls -l demo-out/archive

clean:
	rm -rf build demo-out
