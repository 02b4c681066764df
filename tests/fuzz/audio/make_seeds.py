#!/usr/bin/env python3
"""Writes the seed corpora of the sound fuzz targets. The WAV loader's: the
four layouts, extra fmt bytes, chunks before the data, and a few near misses.
The sample loaders' and the tune's: a few of those WAV files, and short Ogg
Vorbis and MP3 files in mono and stereo at a few rates, one with a tag.

    python3 tests/fuzz/audio/make_seeds.py    (from anywhere; writes beside itself)

The Ogg and MP3 seeds need sox, oggenc and lame (Debian packages sox,
vorbis-tools and lame); without them only the WAV seeds are written.
"""
import os
import shutil
import struct
import subprocess
import tempfile

CORPUS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")
HERE = os.path.join(CORPUS, "wav")


def chunk(tag, body, size=None):
    return tag + struct.pack("<I", len(body) if size is None else size) + body


def fmt(channels, bits, rate=8000, tag=1, extra=b""):
    align = channels * bits // 8
    return chunk(b"fmt ", struct.pack("<HHIIHH", tag, channels, rate, rate * align, align, bits) + extra)


def riff(*chunks):
    return chunk(b"RIFF", b"WAVE" + b"".join(chunks))


data = bytes(range(0, 48, 3))
SEEDS = {
    "mono8.wav": riff(fmt(1, 8), chunk(b"data", data)),
    "stereo8.wav": riff(fmt(2, 8), chunk(b"data", data)),
    "mono16.wav": riff(fmt(1, 16), chunk(b"data", data)),
    "stereo16.wav": riff(fmt(2, 16), chunk(b"data", data)),
    "fmt_extra.wav": riff(fmt(1, 16, extra=b"\x00\x00"), chunk(b"data", data)),
    "list_fact.wav": riff(fmt(2, 16), chunk(b"LIST", b"INFOabcd"), chunk(b"fact", b"\x04\0\0\0"), chunk(b"data", data)),
    "float.wav": riff(fmt(1, 32, tag=3), chunk(b"data", data)),
    "data_too_long.wav": riff(fmt(1, 16), chunk(b"data", data, 1000)),
    "no_data.wav": riff(fmt(1, 8), chunk(b"LIST", b"abcd")),
}

os.makedirs(HERE, exist_ok=True)
for name, seed in SEEDS.items():
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(seed)


def write(folder, name, data):
    path = os.path.join(CORPUS, folder)
    os.makedirs(path, exist_ok=True)
    with open(os.path.join(path, name), "wb") as f:
        f.write(data)


def encoded(tmp, name, rate, channels, seconds, command):
    """A short tone through sox, then through the encoder command"""
    wav = os.path.join(tmp, name + ".wav")
    tones = ["sine", "440", "sine", "660"][: 2 * channels]
    subprocess.run(["sox", "-n", "-r", str(rate), "-c", str(channels), "-b", "16", wav,
                    "synth", str(seconds)] + tones, check=True)
    out = os.path.join(tmp, name)
    subprocess.run(command(wav, out), check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    with open(out, "rb") as f:
        return f.read()


for name in ("mono8.wav", "stereo16.wav", "data_too_long.wav"):
    write("sample", name, SEEDS[name])
    write("tune", name, SEEDS[name])

if all(shutil.which(tool) for tool in ("sox", "oggenc", "lame")):
    with tempfile.TemporaryDirectory() as tmp:
        ogg = lambda wav, out: ["oggenc", "-Q", "-q", "-1", "-o", out, wav]
        mp3 = lambda rate: lambda wav, out: ["lame", "--quiet", "-b", "8", "--resample", str(rate), wav, out]
        tagged = lambda wav, out: ["lame", "--quiet", "-b", "16", "--tt", "Tune", "--add-id3v2", wav, out]
        write("sample", "mono.ogg", encoded(tmp, "mono.ogg", 8000, 1, 0.05, ogg))
        write("sample", "stereo.ogg", encoded(tmp, "stereo.ogg", 11025, 2, 0.05, ogg))
        write("sample", "mono8k.mp3", encoded(tmp, "mono8k.mp3", 8000, 1, 0.1, mp3(8)))
        write("sample", "stereo11k.mp3", encoded(tmp, "stereo11k.mp3", 11025, 2, 0.1, mp3(11.025)))
        write("sample", "tagged.mp3", encoded(tmp, "tagged.mp3", 16000, 1, 0.1, tagged))
        write("tune", "mono8k.mp3", encoded(tmp, "t1.mp3", 8000, 1, 0.2, mp3(8)))
        write("tune", "stereo11k.mp3", encoded(tmp, "t2.mp3", 11025, 2, 0.2, mp3(11.025)))
        write("tune", "tagged.mp3", encoded(tmp, "t3.mp3", 16000, 1, 0.1, tagged))
else:
    print("sox, oggenc or lame missing: the Ogg and MP3 seeds were not written")
