#!/usr/bin/env python3
"""The application icon: every theme size drawn at its size, and the
hand-written scalable icon showing the same picture as the drawn ones.

Usage: icons_test.py SVG ICON_FOLDER
"""
import subprocess
import sys
import tempfile

from PIL import Image, ImageChops, ImageStat

SIZES = (16, 24, 32, 48, 64, 128, 256, 512)


def on_grey(picture):
    """The picture over mid grey, so transparency and colour both count."""
    grey = Image.new("RGBA", picture.size, (128, 128, 128, 255))
    return Image.alpha_composite(grey, picture.convert("RGBA")).convert("RGB")


def main():
    svg, folder = sys.argv[1], sys.argv[2]
    failures = []
    for size in SIZES:
        with Image.open(f"{folder}/{size}x{size}/apps/pictavor.png") as drawn:
            if drawn.size != (size, size) or drawn.mode != "RGBA":
                failures.append(f"{size} px icon is {drawn.size} {drawn.mode}")

    for size in (48, 256, 512):
        with tempfile.NamedTemporaryFile(suffix=".png") as rendered:
            subprocess.run(["rsvg-convert", "-w", str(size), "-h", str(size), svg,
                            "-o", rendered.name], check=True)
            scalable = on_grey(Image.open(rendered.name))
        drawn = on_grey(Image.open(f"{folder}/{size}x{size}/apps/pictavor.png"))
        difference = ImageChops.difference(scalable, drawn)
        mean = sum(ImageStat.Stat(difference).mean) / 3
        # Two renderers antialias edges differently; a shape or colour that
        # differs moves far more than the edges' pixels.
        far = sum(1 for pixel in difference.getdata() if max(pixel) > 64)
        share = far / (size * size)
        print(f"{size} px: mean difference {mean:.2f}, {100 * share:.2f} % of pixels far apart")
        if mean > 2.0 or share > 0.01:
            failures.append(f"{size} px: the SVG and the drawn icon differ")

    for failure in failures:
        print("FAIL:", failure)
    print(f"{1 if not failures else 0} passed, {1 if failures else 0} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
