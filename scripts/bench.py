"""The measurements of scripts/bench (which builds pictavor-convert first and
documents the settings). Run with Debian's python3: Pillow and skimage."""
import glob
import os
import shutil
import subprocess
import sys
import tempfile
import time

import numpy as np
from PIL import Image, ImageOps
from skimage.metrics import structural_similarity

MIB = 1024 * 1024
BUILD = sys.argv[1]
FILES = int(os.environ.get("PICTAVOR_BENCH_FILES", "6"))
REPEAT = int(os.environ.get("PICTAVOR_BENCH_REPEAT", "2"))
FULL = int(os.environ.get("PICTAVOR_BENCH_FULL", "1"))
GENERATED = int(os.environ.get("PICTAVOR_BENCH_GENERATED", "1"))
SECTIONS = os.environ.get("PICTAVOR_BENCH_SECTIONS",
                          "scenarios formats reference batch resize").split()
CONVERT = os.path.join(BUILD, "cli", "pictavor-convert")
LOOP = os.path.join(BUILD, "bench", "pictavor_pipeline_loop")
CORPUS = os.path.join(BUILD, "corpus", f"{FILES}")
WORK = os.path.join(BUILD, "bench-out")
CORES = len(os.sched_getaffinity(0))

# Real photographs that Debian ships (mate-backgrounds), 4 to 5 megapixels.
PHOTO_FOLDER = "/usr/share/backgrounds/mate/nature"
PHOTOS = ["Aqua", "Garden", "LadyBird", "TwoWings", "Wood", "YellowFlower"]

# Output formats: label, pictavor-convert name, file extension, the first
# libvips quality tried when matching our SSIM.
FORMATS = [("JPEG", "jpg", "jpg", 90), ("PNG", "png", "png", None),
           ("WebP", "webp", "webp", 94), ("AVIF", "avif", "avif", 89),
           ("HEIC", "heic", "heic", 55), ("JPEG XL", "jxl", "jxl", 91)]
# PICTAVOR_BENCH_FORMATS narrows sections 2 and 3 to some of them (by
# pictavor-convert name); JPEG stays, as every other format is measured
# against it.
WANTED = os.environ.get("PICTAVOR_BENCH_FORMATS", "").split()
if WANTED:
    FORMATS = [f for f in FORMATS if f[1] in WANTED or f[1] == "jpg"]
# The goals on the photographs, against our JPEG 90 of the same picture:
# luma SSIM at most this far below it, the total size at most this share.
SSIM_MARGIN = 0.003
SIZE_SHARE = {"WebP": 0.8, "AVIF": 0.6, "HEIC": 0.6, "JPEG XL": 0.6}


def env_without_jobs(jobs=None):
    env = dict(os.environ)
    env.pop("PICTAVOR_JOBS", None)
    if jobs is not None:
        env["PICTAVOR_JOBS"] = str(jobs)
    return env


def measure(command, out, runs=REPEAT, env=None):
    """Best wall time and the peak resident memory (MiB) of one command."""
    best, peak, _ = measure_cpu(command, out, runs, env)
    return best, peak


def measure_cpu(command, out, runs=REPEAT, env=None):
    """Best wall time, the peak resident memory (MiB) and the least CPU time
    (user + system, every thread) of one command. The CPU time hardly moves
    when other work shares the cores, the wall time does. Both come from
    /usr/bin/time: a child of this (large) Python process would inherit its
    high-water mark."""
    best, peak, cpu = None, 0, None
    report = os.path.join(BUILD, "bench-peak.txt")
    for _ in range(runs):
        shutil.rmtree(out, ignore_errors=True)
        os.makedirs(out)
        start = time.monotonic()
        result = subprocess.run(["/usr/bin/time", "-f", "%M %U %S", "-o", report, *command],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
        elapsed = time.monotonic() - start
        if result.returncode != 0:
            sys.exit(f"bench: {' '.join(command)} failed")
        best = elapsed if best is None else min(best, elapsed)
        with open(report) as f:
            resident, user, system = f.read().split()[-3:]
        peak = max(peak, int(resident))
        used = float(user) + float(system)
        cpu = used if cpu is None else min(cpu, used)
    return best, peak / 1024, cpu


def sizes(folder):
    """Bytes of each file in folder, by title."""
    return {os.path.splitext(name)[0]: os.path.getsize(os.path.join(folder, name))
            for name in os.listdir(folder)}


# ---------------------------------------------------------------- section 1

def make_corpus():
    stamp = CORPUS + ".complete"  # beside the corpus: every file in it is converted
    if os.path.exists(stamp):
        return
    shutil.rmtree(CORPUS, ignore_errors=True)
    os.makedirs(CORPUS)
    size = (4000, 3000)
    for i in range(FILES):
        rng = os.urandom
        # Smooth colour fields with a finer texture on top: compresses and
        # decodes like a photograph, unlike flat colour or pure noise.
        coarse = Image.frombytes("RGB", (16, 12), rng(16 * 12 * 3)).resize(size, Image.BICUBIC)
        fine = Image.frombytes("RGB", (500, 375), rng(500 * 375 * 3)).resize(size, Image.BILINEAR)
        Image.blend(coarse, fine, 0.18).save(os.path.join(CORPUS, f"photo{i:03}.jpg"),
                                            quality=90)
    open(stamp, "w").close()


def compare_with_peers(engine_time, engine_peak, engine_sizes):
    peers = []
    if shutil.which("mogrify"):
        out = os.path.join(WORK, "png-imagemagick")
        script = 'mogrify -path "$1" -format png "$0"/*.jpg'
        peers.append(("ImageMagick", out, ["sh", "-c", script, CORPUS, out]))
    if shutil.which("vips"):
        out = os.path.join(WORK, "png-vips")
        script = ('for f in "$0"/*.jpg; do '
                  'vips copy "$f" "$1/$(basename "$f" .jpg).png" || exit 1; done')
        peers.append(("libvips", out, ["sh", "-c", script, CORPUS, out]))
    if not peers:
        print("peers: neither mogrify nor vips is installed; no comparison")
        return
    print("\nJPEG -> PNG side by side (peers once each, same corpus)")
    print(f"{'tool':18} {'s/img':>7} {'MiB/img':>8} {'peak MiB':>9} {'time ratio':>10} "
          f"{'size ratio':>10} {'largest':>8}")
    print(f"{'pictavor-convert':18} {engine_time / FILES:7.3f} "
          f"{sum(engine_sizes.values()) / FILES / MIB:8.2f} {engine_peak:9.1f}")
    for name, out, command in peers:
        elapsed, peak = measure(command, out, runs=1)
        theirs = sizes(out)
        ratios = [engine_sizes[t] / theirs[t] for t in engine_sizes if t in theirs]
        if len(ratios) != FILES:
            sys.exit(f"bench: {name} did not convert every file")
        # Ratios are pictavor's over the peer's: below 1 pictavor is faster or smaller.
        print(f"{name:18} {elapsed / FILES:7.3f} {sum(theirs.values()) / FILES / MIB:8.2f} "
              f"{peak:9.1f} {engine_time / elapsed:10.2f} "
              f"{sum(engine_sizes.values()) / sum(theirs.values()):10.3f} {max(ratios):8.3f}",
              flush=True)
    decoded = 4000 * 3000 * 3 / MIB
    bound = 1.5 * decoded + max(engine_sizes.values()) / MIB
    print(f"memory: peak {engine_peak:.1f} MiB; bound 1.5 x {decoded:.1f} MiB decoded "
          f"+ {max(engine_sizes.values()) / MIB:.1f} MiB largest PNG = {bound:.1f} MiB")


def scenarios():
    scenarios = [
        ("JPEG -> PNG", "png", ["-f", "png"]),
        ("JPEG -> JPEG 50 %", "jpg50", ["-f", "jpg", "-r", "percent", "--percent", "50"]),
        ("JPEG -> GIF 8 bits", "gif8", ["-f", "gif", "-d", "8"]),
        ("JPEG -> BMP grey+normalise", "bmpgray", ["-f", "bmp", "--grayscale", "--normalize"]),
    ]
    print(f"corpus: {FILES} JPEGs of 4000x3000 in {CORPUS}; best of {REPEAT} runs")
    print(f"{'scenario':28} {'engine s/img':>12} {'loop s/img':>11} {'ratio':>6} "
          f"{'engine MiB':>10} {'loop MiB':>9}")
    png = None
    for label, key, options in scenarios:
        out = os.path.join(WORK, key)
        loop_time, loop_peak = measure([LOOP, key, CORPUS, out], out)
        engine_time, engine_peak = measure([CONVERT, "-q", *options, CORPUS, out], out,
                                           env=env_without_jobs())
        print(f"{label:28} {engine_time / FILES:12.3f} {loop_time / FILES:11.3f} "
              f"{engine_time / loop_time:6.2f} {engine_peak:10.1f} {loop_peak:9.1f}", flush=True)
        if key == "png":
            png = (engine_time, engine_peak, sizes(out))
    compare_with_peers(*png)


# The PNG goal against libvips' default save (vips copy x.jpg y.png), on the
# generated corpus, on grainy generated pictures (noise in every pixel, as a
# photograph at a high ISO) and on the full-size photographs.
PNG_TIME_SHARE = 0.6
PNG_SIZE_SHARE = 0.7
GRAINY_FILES = 4


def make_grainy_corpus():
    folder = os.path.join(BUILD, "corpus", f"grainy{GRAINY_FILES}")
    if os.path.exists(folder + ".complete"):
        return folder
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    noise = np.random.default_rng(7)
    for i in range(GRAINY_FILES):
        smooth = Image.frombytes("RGB", (16, 12), os.urandom(16 * 12 * 3)).resize(
            (4000, 3000), Image.BICUBIC)
        grain = np.asarray(smooth, dtype=np.float32) + noise.normal(0, 6, (3000, 4000, 3))
        Image.fromarray(np.clip(grain, 0, 255).astype(np.uint8)).save(
            os.path.join(folder, f"grainy{i:03}.jpg"), quality=90)
    open(folder + ".complete", "w").close()
    return folder


def linked(name, files):
    """A folder of the bench's own holding links to `files`."""
    folder = os.path.join(BUILD, "photos", name)
    os.makedirs(folder, exist_ok=True)
    for f in files:
        link = os.path.join(folder, os.path.basename(f))
        if not os.path.lexists(link):
            os.symlink(f, link)
    return folder


def photo_jpegs():
    """The full-size photographs (links to them), or None without them."""
    photos = [os.path.join(PHOTO_FOLDER, p + ".jpg") for p in PHOTOS]
    if not all(os.path.exists(p) for p in photos):
        return None
    return linked("jpeg", photos)


def png_goals(goals):
    sets = [("generated photo-like JPEGs", CORPUS), ("generated grainy JPEGs",
                                                     make_grainy_corpus())]
    photos = photo_jpegs()
    if photos is None:
        print("PNG goal: install mate-backgrounds to measure on real photographs")
    else:
        sets.append(("photographs (full-size JPEGs)", photos))
    print(f"\nJPEG -> PNG against libvips' default save, best of {REPEAT} runs; ratios are "
          "ours over libvips'")
    print(f"{'pictures':32} {'files':>5} {'cpu ratio':>9} {'wall ratio':>10} {'size ratio':>10} "
          f"{'our cpu s':>9} {'vips cpu s':>10}")
    for name, folder in sets:
        out = os.path.join(WORK, "png-goal")
        wall, _, cpu = measure_cpu([CONVERT, "-q", "-f", "png", folder, out], out,
                                   env=env_without_jobs())
        ours = sum(sizes(out).values())
        out_vips = os.path.join(WORK, "png-goal-vips")
        script = ('for f in "$0"/*.jpg; do '
                  'vips copy "$f" "$1/$(basename "$f" .jpg).png" || exit 1; done')
        vips_wall, _, vips_cpu = measure_cpu(["sh", "-c", script, folder, out_vips], out_vips)
        theirs = sum(sizes(out_vips).values())
        count = len(glob.glob(os.path.join(folder, "*.jpg")))
        cpu_ratio, wall_ratio, size_ratio = cpu / vips_cpu, wall / vips_wall, ours / theirs
        print(f"{name:32} {count:5} {cpu_ratio:9.3f} {wall_ratio:10.3f} {size_ratio:10.3f} "
              f"{cpu:9.2f} {vips_cpu:10.2f}", flush=True)
        goals.append((f"{name}, PNG: at most {PNG_TIME_SHARE} x libvips' time (CPU and wall) at "
                      f"at most {PNG_SIZE_SHARE} x its size",
                      max(cpu_ratio, wall_ratio) <= PNG_TIME_SHARE and
                      size_ratio <= PNG_SIZE_SHARE,
                      f"CPU {cpu_ratio:.3f}, wall {wall_ratio:.3f}, size {size_ratio:.3f}"))


# ---------------------------------------------------------------- section 2

def luma(rgb):
    rgb = rgb.astype(np.float64)
    return 0.299 * rgb[..., 0] + 0.587 * rgb[..., 1] + 0.114 * rgb[..., 2]


def load_rgb(path):
    """The pixels of a picture; Pillow reads JPEG, PNG and WebP, libvips the
    rest (through an uncompressed PNG)."""
    if os.path.splitext(path)[1].lower() in (".jpg", ".png", ".webp", ".ppm", ".pnm"):
        with Image.open(path) as image:
            return np.asarray(image.convert("RGB"))
    with tempfile.TemporaryDirectory() as folder:
        png = os.path.join(folder, "decoded.png")
        subprocess.run(["vips", "copy", path, png + "[compression=0]"], check=True,
                       stderr=subprocess.DEVNULL)
        with Image.open(png) as image:
            return np.asarray(image.convert("RGB"))


class PictureSet:
    """Source pictures of one kind, with their luma kept for SSIM."""

    def __init__(self, name, folder):
        self.name = name
        self.folder = folder
        self.files = sorted(os.listdir(folder))
        self.titles = [os.path.splitext(f)[0] for f in self.files]
        self._luma = {}
        self.largest_decoded = 0
        for f in self.files:
            with Image.open(os.path.join(folder, f)) as image:
                self.largest_decoded = max(self.largest_decoded, image.width * image.height * 3)

    def source_luma(self, title):
        if title not in self._luma:
            self._luma[title] = luma(load_rgb(os.path.join(self.folder, self.files[
                self.titles.index(title)])))
        return self._luma[title]

    def png_source(self, title):
        """The source as a PNG, which every reference encoder reads as it is
        (cjxl would recompress a JPEG without loss)."""
        name = self.files[self.titles.index(title)]
        if name.lower().endswith(".png"):
            return os.path.join(self.folder, name)
        png = os.path.join(BUILD, "photos", "png-sources", self.name.replace(" ", "_"),
                           title + ".png")
        if not os.path.exists(png):
            os.makedirs(os.path.dirname(png), exist_ok=True)
            with Image.open(os.path.join(self.folder, name)) as image:
                image.convert("RGB").save(png, compress_level=1)
        return png

    def ssim(self, folder):
        """Luma SSIM of each output in folder against its source, by title."""
        result = {}
        for name in os.listdir(folder):
            title = os.path.splitext(name)[0]
            result[title] = structural_similarity(self.source_luma(title),
                                                  luma(load_rgb(os.path.join(folder, name))),
                                                  data_range=255)
        return result


def prepare_sets():
    sets = []
    base = os.path.join(BUILD, "photos")
    missing = [p for p in PHOTOS if not os.path.exists(os.path.join(PHOTO_FOLDER, p + ".jpg"))]
    if missing:
        print(f"photographs: {PHOTO_FOLDER} lacks {', '.join(missing)}; install mate-backgrounds "
              "(apt-get install mate-backgrounds) to measure on real photographs")
    else:
        half = os.path.join(base, "half")
        if not os.path.exists(half + ".complete"):
            shutil.rmtree(half, ignore_errors=True)
            os.makedirs(half)
            # Half size, stored losslessly: no format starts from JPEG's grid.
            for p in PHOTOS:
                with Image.open(os.path.join(PHOTO_FOLDER, p + ".jpg")) as image:
                    image = image.convert("RGB")
                    image.resize((image.width // 2, image.height // 2), Image.LANCZOS).save(
                        os.path.join(half, p + ".png"))
            open(half + ".complete", "w").close()
        sets.append(PictureSet("photographs, half size, PNG", half))
        full = os.path.join(base, f"full{FULL}")
        if FULL > 0 and not os.path.isdir(full):
            os.makedirs(full)
            for p in PHOTOS[:FULL]:
                shutil.copy(os.path.join(PHOTO_FOLDER, p + ".jpg"), full)
        if FULL > 0:
            sets.append(PictureSet("photographs, full size, JPEG", full))
    generated = os.path.join(base, f"generated{GENERATED}")
    if GENERATED > 0 and not os.path.isdir(generated):
        make_corpus()
        os.makedirs(generated)
        for name in sorted(os.listdir(CORPUS))[:GENERATED]:
            shutil.copy(os.path.join(CORPUS, name), generated)
    if GENERATED > 0:
        sets.append(PictureSet("generated photo-like, 12 MP JPEG", generated))
    return sets


def imagemagick_formats():
    if not os.path.exists("/usr/bin/convert"):
        return set()
    listing = subprocess.run(["/usr/bin/convert", "-list", "format"], capture_output=True,
                             text=True).stdout
    writable = set()
    for line in listing.splitlines():
        parts = line.split()
        if len(parts) >= 3 and len(parts[2]) == 3 and parts[2][1] == "w":
            writable.add(parts[0].rstrip("*").lower())
    return writable


def per_file_command(tool, pictures, ext, out, options=""):
    """A shell loop converting every source with libvips or ImageMagick."""
    if tool == "vips":
        step = f'vips copy "$f" "$1/$(basename "${{f%.*}}").{ext}{options}" || exit 1'
    else:
        step = f'/usr/bin/convert "$f" "$1/$(basename "${{f%.*}}").{ext}" || exit 1'
    return ["sh", "-c", f'for f in "$0"/*; do {step}; done', pictures.folder, out]


class Row:
    def __init__(self, tool, elapsed, files, ssim, note="", cpu=None):
        self.tool, self.elapsed, self.files, self.ssim, self.note = (tool, elapsed, files, ssim,
                                                                     note)
        self.cpu = cpu

    def total(self):
        return sum(self.files.values())


def matched_vips(pictures, ext, target, guess, out):
    """The lowest libvips quality whose mean luma SSIM reaches ours, found by
    stepping from the guess and halving; its row, or None when Q 100 does not
    reach it."""
    tried = {}

    def at(q):
        if q not in tried:
            elapsed, _ = measure(per_file_command("vips", pictures, ext, out, f"[Q={q}]"), out,
                                 runs=1)
            ssim = pictures.ssim(out)
            tried[q] = Row(f"libvips Q={q}", elapsed, sizes(out), ssim)
        return tried[q]

    def reaches(q):
        return np.mean(list(at(q).ssim.values())) >= target

    q = guess
    if reaches(q):
        low, high = q, q
        while low > 1 and reaches(low):
            high, low = low, max(1, low - 2)
        if reaches(low):
            return at(low)
    else:
        low, high = q, q
        while high < 100 and not reaches(high):
            low, high = high, min(100, high + 2)
        if not reaches(high):
            return None
    while high - low > 1:
        middle = (low + high) // 2
        if reaches(middle):
            high = middle
        else:
            low = middle
    return at(high)


# Each lossy format's own reference encoder at its defaults but for the
# quality: the command for quality level q (higher is better) and the range
# of q. avifenc 0.11 takes its quality as a quantizer (0 best, 63 worst).
REFERENCE_ENCODERS = {
    "WebP": ("cwebp", lambda q, src, out: ["cwebp", "-quiet", "-q", str(q), src, "-o", out],
             (0, 100)),
    "AVIF": ("avifenc", lambda q, src, out: ["avifenc", "--min", str(63 - q), "--max",
                                             str(63 - q), src, out], (0, 63)),
    "HEIC": ("heif-enc", lambda q, src, out: ["heif-enc", "-q", str(q), "-o", out, src],
             (0, 100)),
    "JPEG XL": ("cjxl", lambda q, src, out: ["cjxl", src, out, "-q", str(q)], (10, 100)),
}


def reference_smallest(pictures, label, title, target):
    """The smallest file the format's reference encoder writes of one picture
    at a luma SSIM of at least `target`: bisection over its quality, which
    SSIM and size grow with. (quality, bytes, SSIM), or None when its best
    quality falls short."""
    _, command, (low, high) = REFERENCE_ENCODERS[label]
    source = pictures.png_source(title)
    out = os.path.join(WORK, "reference", title + "." + label.replace(" ", "").lower())
    os.makedirs(os.path.dirname(out), exist_ok=True)
    tried = {}

    def at(q):
        if q not in tried:
            subprocess.run(command(q, source, out), check=True, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
            tried[q] = (q, os.path.getsize(out),
                        structural_similarity(pictures.source_luma(title), luma(load_rgb(out)),
                                              data_range=255))
        return tried[q]

    if at(high)[2] < target:
        return None
    if at(low)[2] >= target:
        return at(low)
    while high - low > 1:
        middle = (low + high) // 2
        if at(middle)[2] >= target:
            high = middle
        else:
            low = middle
    return at(high)


def compare_with_reference(goals, pictures, label, ours):
    """Per picture: our file against the reference encoder's smallest at our
    SSIM."""
    tool = REFERENCE_ENCODERS[label][0]
    if not shutil.which(tool):
        print(f"{label:8} reference: {tool} is not installed; no comparison")
        return
    worst = None
    for title in pictures.titles:
        found = reference_smallest(pictures, label, title, ours.ssim[title])
        if found is None:
            print(f"{label:8} {title:14} {tool} never reaches SSIM {ours.ssim[title]:.4f}")
            continue
        q, size, ssim = found
        ratio = ours.files[title] / size
        worst = ratio if worst is None else max(worst, ratio)
        print(f"{label:8} {title:14} ours {ours.files[title] / 1024:8.1f} KiB SSIM "
              f"{ours.ssim[title]:.4f}; {tool} q={q:<3} {size / 1024:8.1f} KiB SSIM {ssim:.4f}; "
              f"ratio {ratio:5.2f}", flush=True)
        goals.append((f"{pictures.name}, {label}, {title}: at most 1.25 x the smallest {tool} "
                      "file at our SSIM", ratio <= 1.25, f"{ratio:.2f}"))


def memory_bound(pictures, jobs, largest_file):
    return (jobs + 1) * (pictures.largest_decoded + largest_file) / MIB + 100


def formats(goals):
    sets = prepare_sets()
    magick = imagemagick_formats()
    guesses = {label: guess for label, _, _, guess in FORMATS}
    print(f"\nEvery output format; {CORES} cores; ours and libvips' defaults best of {REPEAT} "
          "runs, the others once. size/JPEG is the total against our JPEG 90 of the same "
          "pictures; dSSIM the worst picture's luma SSIM minus that JPEG's; speed-up is "
          "PICTAVOR_JOBS=1 time over the default's; memory the peak of the default run and, "
          "after the slash, its bound (jobs + 1) x (decoded picture + largest file) + 100 MiB.")
    for pictures in sets:
        count = len(pictures.files)
        print(f"\n{pictures.name}: {count} files in {pictures.folder}")
        print(f"{'format':8} {'tool':28} {'s/img':>7} {'cpu s/img':>9} {'KiB/img':>8} {'size/JPEG':>9} "
              f"{'SSIM':>7} {'dSSIM':>8}  notes", flush=True)
        jpeg = None
        peaks = {}
        for label, name, ext, _ in FORMATS:
            out = os.path.join(WORK, "formats", name)
            elapsed, peak, cpu = measure_cpu([CONVERT, "-q", "-f", name, pictures.folder, out],
                                             out, env=env_without_jobs())
            ours = Row("pictavor-convert", elapsed, sizes(out), pictures.ssim(out), cpu=cpu)
            if label in REFERENCE_ENCODERS and "reference" in SECTIONS:
                compare_with_reference(goals, pictures, label, ours)
            single, single_peak = measure([CONVERT, "-q", "-f", name, pictures.folder, out], out,
                                          env=env_without_jobs(1))
            peaks[label] = single_peak
            largest = max(ours.files.values())
            bound_all = memory_bound(pictures, CORES, largest)
            bound_one = memory_bound(pictures, 1, largest)
            ours.note = (f"speed-up {single / elapsed:.2f}; memory {peak:.0f}/{bound_all:.0f} "
                         f"MiB, jobs=1 {single_peak:.0f}/{bound_one:.0f} MiB")
            goals.append((f"{pictures.name}, {label}: peak memory within the bound "
                          f"(all cores, jobs=1)", peak <= bound_all and single_peak <= bound_one,
                          f"{peak:.0f} <= {bound_all:.0f} MiB, {single_peak:.0f} <= "
                          f"{bound_one:.0f} MiB"))
            if jpeg is None:
                jpeg = ours
            rows = [ours]
            out_vips = os.path.join(WORK, "formats", name + "-vips")
            elapsed, _, cpu = measure_cpu(per_file_command("vips", pictures, ext, out_vips),
                                          out_vips)
            vips_default = Row("libvips default", elapsed, sizes(out_vips),
                               pictures.ssim(out_vips), cpu=cpu)
            rows.append(vips_default)
            if ext in magick:
                out_magick = os.path.join(WORK, "formats", name + "-magick")
                elapsed, _ = measure(per_file_command("magick", pictures, ext, out_magick),
                                     out_magick, runs=1)
                rows.append(Row("ImageMagick default", elapsed, sizes(out_magick),
                                pictures.ssim(out_magick)))
            else:
                rows.append(None)
            if guesses[label] is not None:
                target = np.mean(list(ours.ssim.values()))
                matched = matched_vips(pictures, ext, target, guesses[label], out_vips)
                if matched is not None:
                    guesses[label] = int(matched.tool.split("=")[1])
                    matched.tool += " (SSIM>=ours)"
                rows.append(matched)
            for row, tool in zip(rows, ["", "", "ImageMagick", "libvips matched"]):
                if row is None:
                    print(f"{label:8} {tool:28} {'n/a':>7}")
                    continue
                worst = min(row.ssim[t] - jpeg.ssim[t] for t in row.ssim)
                cpu = f"{row.cpu / count:9.3f}" if row.cpu is not None else f"{'':9}"
                print(f"{label:8} {row.tool:28} {row.elapsed / count:7.3f} {cpu} "
                      f"{row.total() / count / 1024:8.1f} {row.total() / jpeg.total():9.3f} "
                      f"{np.mean(list(row.ssim.values())):7.4f} {worst:+8.4f}  {row.note}",
                      flush=True)
            if pictures is sets[0] and label in SIZE_SHARE:
                add_format_goals(goals, pictures, label, ours, jpeg, vips_default)
        if "JPEG XL" in peaks and "JPEG" in peaks:
            extra = peaks["JPEG XL"] - peaks["JPEG"]
            decoded = pictures.largest_decoded / MIB
            goals.append((f"{pictures.name}, JPEG XL encoder memory within 2 x the decoded "
                          "picture (jobs=1 peak over JPEG's)", extra <= 2 * decoded,
                          f"{extra:.0f} MiB against 2 x {decoded:.1f} MiB"))


def add_format_goals(goals, pictures, label, ours, jpeg, vips_default):
    worst = min(ours.ssim[t] - jpeg.ssim[t] for t in ours.ssim)
    worst_title = min(ours.ssim, key=lambda t: ours.ssim[t] - jpeg.ssim[t])
    goals.append((f"{pictures.name}, {label}: luma SSIM within {SSIM_MARGIN} of JPEG 90 on "
                  "every picture", worst >= -SSIM_MARGIN, f"worst {worst:+.4f} ({worst_title})"))
    share = ours.total() / jpeg.total()
    largest = max(ours.files[t] / jpeg.files[t] for t in ours.files)
    goals.append((f"{pictures.name}, {label}: total size at most {SIZE_SHARE[label]} x JPEG 90's",
                  share <= SIZE_SHARE[label], f"{share:.3f} (largest picture {largest:.3f})"))
    goals.append((f"{pictures.name}, {label}: as fast as libvips' default save (CPU time)",
                  ours.cpu <= vips_default.cpu,
                  f"{ours.cpu:.2f} s against {vips_default.cpu:.2f} s (wall {ours.elapsed:.2f} s "
                  f"against {vips_default.elapsed:.2f} s)"))


def batch(goals):
    """Every photograph of the set at full size in one batch per output
    format, one file at a time against one per core: the speed-up of files
    in parallel and the peak memory against its bound."""
    photos = sorted(glob.glob(os.path.join(PHOTO_FOLDER, "*.jpg")))
    if len(photos) < 8:
        print(f"\nbatch: {PHOTO_FOLDER} holds {len(photos)} photographs, 8 needed; install "
              "mate-backgrounds")
        return
    source = os.path.join(BUILD, "photos", "batch")
    if not os.path.isdir(source):
        os.makedirs(source)
        for photo in photos:
            shutil.copy(photo, source)
    largest_decoded = 0
    for photo in photos:
        with Image.open(photo) as image:
            largest_decoded = max(largest_decoded, image.width * image.height * 3)
    first_core = str(min(os.sched_getaffinity(0)))
    print(f"\nBatch of {len(photos)} photographs (full size JPEG), {CORES} cores (best of "
          f"{REPEAT}): wall time on one core (taskset, one file at a time with no library "
          f"threads), with --jobs 1 (one file at a time, its libraries on every core) and "
          f"with --jobs {CORES}; the peak memory of the last against (jobs + 1) x (decoded "
          "picture + largest output) + 100 MiB")
    print(f"{'format':8} {'1 core s':>9} {'jobs 1 s':>9} {'jobs N s':>9} {'N/core':>7} "
          f"{'N/jobs1':>8} {'peak MiB':>9} {'bound':>7}", flush=True)
    out = os.path.join(WORK, "batch")
    for label, name, _, _ in FORMATS:
        core, _ = measure(["taskset", "-c", first_core, CONVERT, "-q", "-f", name, source, out],
                          out)
        one, _ = measure([CONVERT, "-q", "--jobs", "1", "-f", name, source, out], out)
        several, peak = measure([CONVERT, "-q", "--jobs", str(CORES), "-f", name, source, out],
                                out)
        largest = max(sizes(out).values())
        bound = (CORES + 1) * (largest_decoded + largest) / MIB + 100
        print(f"{label:8} {core:9.2f} {one:9.2f} {several:9.2f} {several / core:7.2f} "
              f"{several / one:8.2f} {peak:9.0f} {bound:7.0f}", flush=True)
        goals.append((f"batch, {label}: wall time on {CORES} cores at most 0.6 x one core's",
                      several / core <= 0.6,
                      f"{several / core:.2f} (against --jobs 1: {several / one:.2f})"))
        goals.append((f"batch, {label}: peak memory within the bound", peak <= bound,
                      f"{peak:.0f} <= {bound:.0f} MiB"))
    files_in_parallel(goals, photos)


def files_in_parallel(goals, photos):
    """The most common batch, photographs halved to JPEG, where every file is
    one thread's work: --jobs N against --jobs 1 shows what running files
    side by side gains, with no library threads to blur it."""
    source = os.path.join(BUILD, "photos", "halve")
    if not os.path.isdir(source):
        os.makedirs(source)
        for i in range(32):
            photo = photos[i % len(photos)]
            shutil.copy(photo, os.path.join(source, f"{i:02}-{os.path.basename(photo)}"))
    out = os.path.join(WORK, "halve")
    command = [CONVERT, "-q", "-f", "jpg", "-r", "percent", "--percent", "50", source, out]
    runs = max(REPEAT, 3)
    one, _, one_cpu = measure_cpu([*command[:2], "--jobs", "1", *command[2:]], out, runs)
    several, _, several_cpu = measure_cpu([*command[:2], "--jobs", str(CORES), *command[2:]], out,
                                          runs)
    print(f"\n32 photographs halved to JPEG (best of {runs}): --jobs 1 {one:.2f} s "
          f"({one_cpu:.2f} s CPU), --jobs {CORES} {several:.2f} s ({several_cpu:.2f} s CPU): "
          f"{several / one:.2f} of the time", flush=True)
    peers = []
    if shutil.which("vips"):
        peers.append(("libvips (vips resize, Lanczos, file by file)",
                      'for f in "$0"/*.jpg; do vips resize "$f" "$1/$(basename "$f")" 0.5 '
                      '|| exit 1; done'))
    if shutil.which("mogrify"):
        peers.append(("ImageMagick (mogrify -resize 50%)",
                      'mogrify -path "$1" -resize 50% -format jpg "$0"/*.jpg'))
    for name, script in peers:
        elapsed, _, cpu = measure_cpu(["sh", "-c", script, source, out], out, runs)
        print(f"  {name}: {elapsed:.2f} s ({cpu:.2f} s CPU); ours over it "
              f"{several / elapsed:.2f}", flush=True)
    goals.append((f"32 photographs halved: --jobs {CORES} at most 0.6 x the time of --jobs 1",
                  several / one <= 0.6, f"{several / one:.2f}"))


# ---------------------------------------------------------------- section 4

FIT = (1600, 1200)


# Photographs large enough to be fitted into FIT at half their size or less,
# where shrink-on-load applies (PHOTOS are 2560 x 1600 at most).
LARGE_PHOTO_FOLDER = "/usr/share/backgrounds/mate/abstract"
LARGE_PHOTOS = ["Elephants_3840x2160", "Elephants_5640x3172"]


def converted_set(source, name, commands):
    """The pictures of folder `source` written by `commands(source, out)`
    into the folder `out` beside it, made once."""
    folder = f"{source}-{name}"
    if not os.path.exists(folder + ".complete"):
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        for command in commands(source, folder):
            subprocess.run(command, check=True, stdout=subprocess.DEVNULL)
        open(folder + ".complete", "w").close()
    return folder


def ours(name):
    return lambda source, out: [[CONVERT, "-q", "-f", name, source, out]]


def libvips(ext):
    return lambda source, out: [["vips", "copy", os.path.join(source, f),
                                 os.path.join(out, os.path.splitext(f)[0] + "." + ext)]
                                for f in sorted(os.listdir(source))]


def resize_sets():
    """The generated 12-megapixel corpus, and when mate-backgrounds is
    installed the photographs at full size, and the large ones as shipped
    (JPEG) and in the other formats that shrink on load: JPEG 2000 as we
    write it (lossless, one tile) and as libvips does (lossy, tiled, chroma
    subsampled), and WebP as we write it."""
    make_corpus()
    sets = [("generated photo-like, 12 MP JPEG", CORPUS)]
    large = [os.path.join(LARGE_PHOTO_FOLDER, p + ".jpg") for p in LARGE_PHOTOS]
    full = photo_jpegs()
    if full is not None and all(os.path.exists(p) for p in large):
        large_jpeg = linked("large", large)
        sets += [
            ("photographs, full size, JPEG", full),
            ("large photographs, JPEG", large_jpeg),
            ("large photographs, JP2 lossless (ours)",
             converted_set(large_jpeg, "jp2", ours("jp2"))),
            ("large photographs, JP2 lossy tiled (libvips)",
             converted_set(large_jpeg, "vips-jp2", libvips("jp2"))),
            ("large photographs, WebP (ours)", converted_set(large_jpeg, "webp", ours("webp")))]
    else:
        print(f"photographs: {PHOTO_FOLDER} or {LARGE_PHOTO_FOLDER} lacks some of "
              f"{', '.join(PHOTOS + LARGE_PHOTOS)}; install mate-backgrounds to resize real "
              "photographs too")
    return sets


class LanczosReference:
    """Pillow's Lanczos resize of each fully decoded source (upright, as
    a viewer shows it), at the size of the output it judges."""

    def __init__(self, folder):
        self.folder = folder
        self.sources = {os.path.splitext(f)[0]: f for f in os.listdir(folder)}
        self._luma = {}

    def luma(self, title, size):
        if (title, size) not in self._luma:
            with Image.open(os.path.join(self.folder, self.sources[title])) as image:
                upright = ImageOps.exif_transpose(image).convert("RGB")
                self._luma[(title, size)] = luma(np.asarray(upright.resize(size, Image.LANCZOS)))
        return self._luma[(title, size)]

    def ssim(self, out):
        """Luma SSIM of each output in folder `out`, by title."""
        result = {}
        for name in os.listdir(out):
            title = os.path.splitext(name)[0]
            ours = luma(load_rgb(os.path.join(out, name)))
            size = (ours.shape[1], ours.shape[0])
            result[title] = structural_similarity(self.luma(title, size), ours, data_range=255)
        return result


def resize():
    """Camera-sized pictures fitted into 1600 x 1200, written as uncompressed
    PPM so that the time is decoding and resizing, not an encoder: ours with
    the smooth filter (and the default nearest neighbour for scale) beside
    libvips' vipsthumbnail, all on every core."""
    width, height = FIT
    print(f"\nResize: fit into {width} x {height}, PPM out; {CORES} cores, best of {REPEAT} runs. "
          "SSIM: luma against Pillow's Lanczos of the fully decoded source at the output's "
          "size (mean, and the worst picture); cpu/vips is our CPU time (user + system) over "
          "vipsthumbnail's; peak: the most resident memory of a run.")
    if not shutil.which("vipsthumbnail"):
        print("resize: vipsthumbnail is not installed (apt-get install libvips-tools); "
              "no comparison")
    fit = ["-r", "fit", "--width", str(width), "--height", str(height)]
    for name, folder in resize_sets():
        count = len(os.listdir(folder))
        reference = LanczosReference(folder)
        print(f"\n{name}: {count} files in {folder}")
        print(f"{'tool':30} {'s/img':>7} {'cpu/img':>7} {'cpu/vips':>8} {'peak MiB':>8} "
              f"{'SSIM':>7} {'worst':>7}", flush=True)
        rows = []
        for label, filter_name in (("pictavor-convert smooth", "smooth"),
                                   ("pictavor-convert nearest", "nearest")):
            out = os.path.join(WORK, "resize", filter_name)
            measured = measure_cpu([CONVERT, "-q", "-f", "pnm", *fit, "--filter", filter_name,
                                    folder, out], out, env=env_without_jobs())
            rows.append((label, *measured, reference.ssim(out)))
        if shutil.which("vipsthumbnail"):
            out = os.path.join(WORK, "resize", "vips")
            # A relative -o would be taken from each source's folder.
            script = 'vipsthumbnail --size "$2" -o "$1/%s.ppm" "$0"/*'
            measured = measure_cpu(["sh", "-c", script, folder, os.path.abspath(out),
                                    f"{width}x{height}"], out)
            rows.append(("vipsthumbnail", *measured, reference.ssim(out)))
        vips = rows[-1][3] if rows[-1][0] == "vipsthumbnail" else None
        for label, elapsed, peak, cpu, ssim in rows:
            ratio = f"{cpu / vips:8.2f}" if vips else f"{'n/a':>8}"
            print(f"{label:30} {elapsed / count:7.3f} {cpu / count:7.3f} {ratio} {peak:8.0f} "
                  f"{np.mean(list(ssim.values())):7.4f} {min(ssim.values()):7.4f}", flush=True)


def main():
    goals = []
    shutil.rmtree(WORK, ignore_errors=True)
    if "scenarios" in SECTIONS:
        make_corpus()
        scenarios()
        if shutil.which("vips"):
            png_goals(goals)
        else:
            print("PNG goal: libvips-tools is not installed; no comparison")
    if "formats" in SECTIONS:
        formats(goals)
    if "batch" in SECTIONS:
        batch(goals)
    if "resize" in SECTIONS:
        resize()
    if goals:
        print("\nGoals")
        for text, passed, figures in goals:
            print(f"  {'pass' if passed else 'MISS'}  {text}: {figures}")
    shutil.rmtree(WORK, ignore_errors=True)


main()
