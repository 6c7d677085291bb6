#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets into OUT/<target>/.

Seeds are made from the test fixtures (a real world's small files, its icon,
a manifest of its files) and from small hand-made inputs that reach the
readers' other paths (ZIP64, data descriptors, stored entries, unsafe names,
every PNG colour type, both settings forms). Nothing here is committed as a
binary: running this script again gives the same files.

Usage: make_seeds.py REPOSITORY OUT
"""
import hashlib
import io
import json
import os
import struct
import sys
import zipfile
import zlib

repo, out = sys.argv[1], sys.argv[2]
world = os.path.join(repo, "tests", "fixtures", "worlds", "small")
# The world's small files: their bytes are what backups really hold.
small_files = sorted(
    os.path.relpath(os.path.join(folder, name), world)
    for folder, _, names in os.walk(world)
    for name in names
    if os.path.getsize(os.path.join(folder, name)) <= 4096
)


def fixture(relative):
    with open(os.path.join(world, relative), "rb") as handle:
        return handle.read()


def write(target, name, data):
    folder = os.path.join(out, target)
    os.makedirs(folder, exist_ok=True)
    if isinstance(data, str):
        data = data.encode("utf-8")
    with open(os.path.join(folder, name), "wb") as handle:
        handle.write(data)


def dumps(value):
    return json.dumps(value, indent=2, ensure_ascii=False)


# ---- manifests ---------------------------------------------------------------
def manifest_of(paths, version=3, scope="shared"):
    files = []
    for path in paths:
        data = fixture(path)
        chunks, start = [], 0
        while start < len(data):  # chunks of 1 KiB, so files hold several
            piece = data[start:start + 1024]
            chunks.append({"length": len(piece), "sha256": hashlib.sha256(piece).hexdigest()})
            start += len(piece)
        files.append({"path": path.replace(os.sep, "/"), "length": len(data),
                      "sha256": hashlib.sha256(data).hexdigest(), "chunks": chunks})
    document = {"format": "Cairnkeep snapshot", "version": version}
    if scope is not None:
        document["store_scope"] = scope
    document["files"] = files
    return dumps(document)


write("manifest", "world", manifest_of(small_files))
write("manifest", "local-v2", manifest_of(small_files[:2], version=2, scope=None))
write("manifest", "empty", manifest_of([]))
write("manifest", "unicode-path", manifest_of([]).replace('"files": []', '"files": [{"path": "Grüße/ü.dat", '
                                                  '"length": 0, "sha256": "' + "0" * 64 + '", "chunks": []}]'))
write("manifest", "duplicate-key", '{"format": "Cairnkeep snapshot", "format": "x", "version": 3, "files": []}')
write("manifest", "unknown-keys", '{"format": "Cairnkeep snapshot", "version": 3, "extra": [1, {"a": null}], '
                                  '"files": [], "more": -1.5e3}')

# ---- settings ----------------------------------------------------------------
write("settings", "full", dumps({"game_dirs": ["/home/player/.minecraft", "C:\\Games\\Minecraft"],
                                 "backup_dir": "/srv/backups", "backup_mode": "separate",
                                 "sound_enabled": False}))
write("settings", "defaults", dumps({"game_dirs": [], "backup_dir": None, "backup_mode": None,
                                     "sound_enabled": True}))
write("settings", "array-form", '[["/a"], "/b", "overwrite", true]')
write("settings", "unknown-key", '{"theme": {"dark": [1, 2]}, "backup_mode": "overwrite"}')
write("settings", "escapes", '{"backup_dir": "C:\\\\Users\\\\\\u00e9\\ud83d\\ude00\\t"}')

# ---- launcher profiles -------------------------------------------------------
write("launcher_profiles", "profiles", dumps({
    "profiles": {
        "a1": {"name": "Modded", "type": "custom", "gameDir": "/home/player/games/modded", "icon": "Grass"},
        "b2": {"name": "Latest", "type": "latest-release"},
        "c3": {"gameDir": "relative/folder"},
        "d4": {"gameDir": "C:\\Users\\player\\AppData\\Roaming\\.minecraft-other"},
    },
    "settings": {"enableSnapshots": True}, "version": 3}))
write("launcher_profiles", "not-object", '{"profiles": [1, 2, 3]}')

# ---- object archives ---------------------------------------------------------
def zip_bytes(entries, compression=zipfile.ZIP_DEFLATED, force_zip64=False, comment=b""):
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", compression) as archive:
        archive.comment = comment
        for name, data in entries:
            info = zipfile.ZipInfo(name, date_time=(1980, 1, 1, 0, 0, 0))
            info.compress_type = compression
            with archive.open(info, "w", force_zip64=force_zip64) as entry:
                entry.write(data)
    return buffer.getvalue()


def streamed_zip(entries):
    """A ZIP written to a stream that cannot seek: every entry has a data descriptor."""
    class Unseekable(io.RawIOBase):
        def __init__(self):
            self.data = bytearray()
        def writable(self):
            return True
        def write(self, b):
            self.data += b
            return len(b)
    sink = Unseekable()
    with zipfile.ZipFile(sink, "w", zipfile.ZIP_DEFLATED) as archive:
        for name, data in entries:
            archive.writestr(name, data)
    return bytes(sink.data)


level = fixture("level.dat")
write("object_archive", "deflate", zip_bytes([("data", level)]))
write("object_archive", "stored", zip_bytes([("data", level[:300])], zipfile.ZIP_STORED))
write("object_archive", "zip64", zip_bytes([("data", level[:200])], force_zip64=True))
write("object_archive", "empty", zip_bytes([("data", b"")]))
write("object_archive", "two-entries", zip_bytes([("other", b"x"), ("data", b"hello")], comment=b"c"))
write("object_archive", "descriptor", streamed_zip([("data", level[:500])]))

# ---- legacy ZIP backups ------------------------------------------------------
world_entries = [(path.replace(os.sep, "/"), fixture(path)) for path in small_files]
write("legacy_zip", "world", zip_bytes(world_entries))
write("legacy_zip", "folders", zip_bytes([("World/", b""), ("World/region/", b""), ("World/level.dat", level)]))
write("legacy_zip", "stored-zip64", zip_bytes(world_entries[:3], zipfile.ZIP_STORED, force_zip64=True))
write("legacy_zip", "descriptors", streamed_zip(world_entries[:4]))
write("legacy_zip", "unsafe-names", zip_bytes([("../evil", b"x"), ("C:/x", b"y"), ("a\\..\\..\\b", b"z"),
                                               (". . ./x", b"w"), ("/abs", b"v")]))
# Python stores a name that code page 437 can hold in that code page, unflagged.
write("legacy_zip", "cp437-name", zip_bytes([("Welt/Gr\u00fc\u00dfe.dat", b"x")]))
write("legacy_zip", "name-parent", "a/b/../../c\\d")

# ---- PNG ---------------------------------------------------------------------
def png(width, height, colour_type, bit_depth, rows, palette=None, transparency=None, interlace=0):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    header = struct.pack(">IIBBBBB", width, height, bit_depth, colour_type, 0, 0, interlace)
    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
    if palette is not None:
        data += chunk(b"PLTE", palette)
    if transparency is not None:
        data += chunk(b"tRNS", transparency)
    return data + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b"")


write("png", "icon", fixture("icon.png"))
# 4 x 3 pixels, each row led by one of the five filter types.
write("png", "gray8", png(4, 3, 0, 8, b"\x00\x10\x20\x30\x40" b"\x01\x05\x05\x05\x05" b"\x02\x01\x02\x03\x04"))
write("png", "gray1", png(8, 2, 0, 1, b"\x00\xa5" b"\x03\x5a"))
write("png", "rgb16", png(2, 2, 2, 16, b"\x04" + bytes(range(12)) + b"\x00" + bytes(range(12, 24))))
write("png", "palette", png(3, 2, 3, 2, b"\x00\x1b" b"\x00\xe4", palette=bytes(range(12)), transparency=b"\x80"))
write("png", "gray-alpha", png(2, 2, 4, 8, b"\x00\x01\x02\x03\x04" b"\x02\x01\x01\x01\x01"))
write("png", "rgba", png(2, 1, 6, 8, b"\x00" + bytes(range(8))))
write("png", "interlaced", png(3, 3, 0, 8, b"\x00\x01" b"\x00\x02" b"\x00\x03\x04" b"\x00\x05\x06" b"\x00\x07\x08\x09",
                               interlace=1))
