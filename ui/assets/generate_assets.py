#!/usr/bin/python3
"""Generates the dashboard's own assets into this folder.

    /usr/bin/python3 ui/assets/generate_assets.py           write the files
    /usr/bin/python3 ui/assets/generate_assets.py --check   compare, write nothing

Needs Debian's python3-fonttools, python3-pil and python3-numpy. Every run
writes the same bytes, so the committed files can be checked against the
script: --check exits 0 when they match, 1 when one differs (naming it),
and 77 (a skipped test to CTest) when a module is missing. The build itself
never runs this script: it embeds the committed files.
"""

import pathlib
import sys

sys.dont_write_bytecode = True

HERE = pathlib.Path(__file__).resolve().parent
SKIPPED = 77


def _generators():
    sys.path.insert(0, str(HERE))
    from art import banner, chime, mark, pixel_font

    return {
        "cairnkeep_pixel.ttf": pixel_font.build_font,
        "cairnkeep_mark.png": mark.build_mark,
        "cairnkeep_voxel_banner.png": banner.build_banner,
        "notification.wav": chime.build_wave,
    }


def main(argv):
    check = "--check" in argv[1:]
    try:
        generators = _generators()
    except ImportError as error:
        print("cannot generate the assets: %s (install python3-fonttools python3-pil python3-numpy)" % error)
        return SKIPPED if check else 1
    mismatched = []
    for name, build in generators.items():
        path = HERE / name
        data = build()
        if check:
            if not path.is_file() or path.read_bytes() != data:
                mismatched.append(name)
        else:
            path.write_bytes(data)
            print("%s: %d bytes" % (path, len(data)))
    if mismatched:
        print("regenerating gives other bytes than the committed %s: run %s and commit the result"
              % (", ".join(mismatched), pathlib.Path(argv[0]).name))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
