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
demo: build
	rm -rf demo-out && mkdir -p demo-out/resources
	build/default/unpackres/unpackres samples/sample.res demo-out/resources
	@echo; echo "Files written:"; ls -l demo-out/resources

clean:
	rm -rf build demo-out
