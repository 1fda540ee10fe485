#!/usr/bin/env python3
"""Whole runs of rovak and lwdisk timed beside the tools they stand beside.

Every round runs every case once, in a new random order; each case that
writes gets a fresh copy of its image, flushed to the disk (the file and its
folder) before its timed run, so that no case pays for another's copy. The
figures are medians over the rounds with their p10-p90 spread: of each case's
wall time, and of the ratio of two cases timed in the same round. Peak memory
comes from /usr/bin/time -v, outside the timed rounds. It reports and never
fails on a figure.

    bench/whole_run.py [--rounds N] [--build DIR] [--dir DIR] [--seed S]

N rounds (default 200); DIR the build folder holding rovak, lwdisk and
durable_replace (default build); --dir the folder the images are written in
(default a new one under TMPDIR: the timings include its file system's
flushes).
"""
import argparse
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import time

TEXT_BYTES = 45047  # the whole run's text
PUT_TEXTS = 40      # put of many texts
PUT_TEXT_BYTES = 1500
BULK_IMAGES = 200   # the bulk rows: a shelf of images ...
BULK_DOCUMENTS = 20  # ... of so many documents each
BULK_PATTERN = "猫"  # a word of LINES that grep finds

LINES = [
    "吾輩は猫である。名前はまだ無い。どこで生れたかとんと見当がつかぬ。",
    "ﾃｷｽﾄﾌｧｲﾙを文書に変換します。Version 0.1 (c) 2024, 45047 bytes.",
    "　漢字・ひらがな・カタカナ、そして ASCII: The quick brown fox jumps over the lazy dog.",
    "ｶﾞｷﾞｸﾞｹﾞｺﾞ ｱｲｳｴｵ 1234567890 !\"#$%&'()*+,-./ 全角英数ＡＢＣ１２３",
]


def sjis_text(size, shift=0):
    """Shift-JIS lines up to `size` bytes, then a line of x to make it exact."""
    out = bytearray()
    i = shift
    while True:
        line = (LINES[i % len(LINES)] + "\n").encode("cp932")
        if len(out) + len(line) > size:
            break
        out += line
        i += 1
    if len(out) < size:
        out += b"x" * (size - len(out) - 1) + b"\n"
    return bytes(out)


def flush(path):
    """The file and its folder on the disk."""
    fd = os.open(path, os.O_RDONLY)
    os.fsync(fd)
    os.close(fd)
    fd = os.open(os.path.dirname(path), os.O_RDONLY | os.O_DIRECTORY)
    os.fsync(fd)
    os.close(fd)


def fresh(source, path):
    shutil.copyfile(source, path)
    flush(path)


def spawn(argv, stdin=None):
    """Runs one program; its exit status. posix_spawn keeps the harness's own cost small."""
    actions = [(os.POSIX_SPAWN_OPEN, 0, stdin or "/dev/null", os.O_RDONLY, 0),
               (os.POSIX_SPAWN_OPEN, 1, "/dev/null", os.O_WRONLY, 0),
               (os.POSIX_SPAWN_OPEN, 2, "/dev/null", os.O_WRONLY, 0)]
    pid = os.posix_spawn(argv[0], argv, os.environ, file_actions=actions)
    _, status = os.waitpid(pid, 0)
    return os.waitstatus_to_exitcode(status)


class Case:
    """A timed case: `prepare` outside the timing, then each command of `steps`."""

    def __init__(self, name, steps, prepare=None, expect=0):
        self.name, self.steps, self.prepare, self.expect = name, steps, prepare, expect

    def run(self):
        if self.prepare:
            self.prepare()
        start = time.perf_counter_ns()
        for argv, stdin in self.steps:
            status = spawn(argv, stdin)
            if status != self.expect:
                sys.exit(f"whole_run: {self.name} ended with {status}: {' '.join(argv)}")
        return (time.perf_counter_ns() - start) / 1e6


def percentile(values, p):
    v = sorted(values)
    return v[min(len(v) - 1, int(p * (len(v) - 1) + 0.5))]


def which(name):
    return shutil.which(name)


def main():
    ap = argparse.ArgumentParser(description="whole-run benchmark")
    ap.add_argument("--rounds", type=int, default=200)
    ap.add_argument("--build", default="build")
    ap.add_argument("--dir", default=os.environ.get("TMPDIR", "/tmp"))
    ap.add_argument("--seed", type=int, default=None)
    ap.add_argument("--bulk-images", type=int, default=BULK_IMAGES,
                    help="images of the bulk rows (get, ls, grep over a shelf); 0 leaves them out")
    a = ap.parse_args()
    os.chdir(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    build = os.path.abspath(a.build)
    rovak, lwdisk, replace = (os.path.join(build, p) for p in ("rovak", "lwdisk", "durable_replace"))
    for p in (rovak, lwdisk, replace):
        if not os.access(p, os.X_OK):
            sys.exit(f"whole_run: {p} is not built (configure with -DROVAK_BENCH=ON)")
    mtools = all(which(t) for t in ("mcopy", "mformat", "mdir", "mtype", "sync"))
    if not mtools:
        print("whole_run: mtools is not installed; the comparisons with it are left out")
    mcopy, mdir, mtype, sync = (which(t) for t in ("mcopy", "mdir", "mtype", "sync"))
    os.environ.update(LC_ALL="C.UTF-8", MTOOLS_SKIP_CHECK="1")
    rng = random.Random(a.seed)

    W = tempfile.mkdtemp(prefix="whole_run.", dir=a.dir)
    try:
        path = lambda name: os.path.join(W, name)  # noqa: E731
        with open(path("TEXT.TXT"), "wb") as f:
            f.write(sjis_text(TEXT_BYTES))
        texts = []
        os.mkdir(path("texts"))
        for i in range(PUT_TEXTS):
            texts.append(path(f"texts/T{i + 1:02d}.TXT"))
            with open(texts[-1], "wb") as f:
                f.write(sjis_text(PUT_TEXT_BYTES, i))
        with open(path("keys"), "wb") as f:
            f.write(b"B\r\r\r")
        run_args = ["--encoding", "sjis"]

        # The formats a whole run is timed on. A format lwdisk makes joins by
        # its extension; its own goal rows come below (HFE against D88).
        help_format = subprocess.run([lwdisk, "help", "format"], capture_output=True, text=True).stdout
        formats = ["d88", "img", "imd"] + (["hfe"] if ".hfe" in help_format else [])
        for f in formats:
            subprocess.run([lwdisk, "format", path(f"blank.{f}")], check=True, capture_output=True)
            shutil.copyfile(path(f"blank.{f}"), path(f"written.{f}"))
            if spawn([rovak, "--drive", "B=" + path(f"written.{f}"), *run_args, path("TEXT.TXT")], path("keys")):
                sys.exit(f"whole_run: rovak did not write onto a {f} image")
        # Three documents for ls and cat.
        shutil.copyfile(path("written.d88"), path("docs.d88"))
        for _ in range(2):
            spawn([rovak, "--drive", "B=" + path("docs.d88"), *run_args, path("TEXT.TXT")], path("keys"))
        if mtools:
            subprocess.run([which("mformat"), "-i", path("blank.fat"), "-C", "-f", "1200", "::"], check=True,
                           capture_output=True)
            shutil.copyfile(path("blank.fat"), path("docs.fat"))
            for i in (1, 2, 3):
                subprocess.run([mcopy, "-i", path("docs.fat"), path("TEXT.TXT"), f"::T{i}.TXT"], check=True)

        cases = []
        for f in formats:
            cases.append(Case(f"run {f}", [([rovak, "--drive", "B=" + path(f"run.{f}"), *run_args, path("TEXT.TXT")],
                                            path("keys"))],
                              prepare=lambda f=f: fresh(path(f"blank.{f}"), path(f"run.{f}"))))
            cases.append(Case(f"replace {f}", [([replace, path(f"replace.{f}")], None)],
                              prepare=lambda f=f: fresh(path(f"written.{f}"), path(f"replace.{f}"))))
        cases.append(Case("lwdisk ls", [([lwdisk, "ls", path("docs.d88")], None)]))
        cases.append(Case("lwdisk cat", [([lwdisk, "cat", path("docs.d88"), "1", "--encoding", "sjis"], None)]))
        for n in (1, PUT_TEXTS // 2, PUT_TEXTS):
            for f in ("d88", "imd"):
                cases.append(Case(f"put {n} {f}", [([lwdisk, "put", path(f"put.{f}"), *texts[:n]], None)],
                                  prepare=lambda f=f: fresh(path(f"blank.{f}"), path(f"put.{f}"))))
        if mtools:
            cases.append(Case("mcopy+sync", [([mcopy, "-i", path("fat"), "-D", "o", path("TEXT.TXT"), "::TEXT.TXT"], None),
                                             ([sync, path("fat")], None)],
                              prepare=lambda: fresh(path("blank.fat"), path("fat"))))
            cases.append(Case("mdir", [([mdir, "-i", path("docs.fat"), "::"], None)]))
            cases.append(Case("mtype", [([mtype, "-i", path("docs.fat"), "::T1.TXT"], None)]))
            cases.append(Case(f"mcopy {PUT_TEXTS}+sync", [([mcopy, "-i", path("fat40"), *texts, "::"], None),
                                                          ([sync, path("fat40")], None)],
                              prepare=lambda: fresh(path("blank.fat"), path("fat40"))))
        # The bulk rows: get, ls and grep over a shelf of images, against a
        # loop of mtools over FAT images that hold the same files.
        bulk = a.bulk_images if mtools else 0
        if bulk:
            subprocess.run([lwdisk, "format", path("shelf.d88")], check=True, capture_output=True)
            subprocess.run([lwdisk, "put", path("shelf.d88"), *texts[:BULK_DOCUMENTS]], check=True, capture_output=True)
            shutil.copyfile(path("blank.fat"), path("shelf.fat"))
            subprocess.run([mcopy, "-i", path("shelf.fat"), *texts[:BULK_DOCUMENTS], "::"], check=True)
            os.mkdir(path("shelf"))
            shelf = [path(f"shelf/disk{i:03d}.d88") for i in range(bulk)]
            fats = [path(f"shelf/disk{i:03d}.fat") for i in range(bulk)]
            for d, f in zip(shelf, fats):
                shutil.copyfile(path("shelf.d88"), d)
                shutil.copyfile(path("shelf.fat"), f)

            def out_folder(subfolders=False):
                shutil.rmtree(path("out"), ignore_errors=True)
                os.mkdir(path("out"))
                for i in range(bulk if subfolders else 0):
                    os.mkdir(path(f"out/{i:03d}"))

            grep = which("grep")
            cases.append(Case("bulk get", [([lwdisk, "get", "-q", "-d", path("out"), *shelf], None)],
                              prepare=out_folder))
            cases.append(Case("bulk get sjis", [([lwdisk, "get", "-q", "--encoding", "sjis", "-d", path("out"), *shelf],
                                                 None)], prepare=out_folder))
            cases.append(Case("bulk mcopy+sync", [([mcopy, "-n", "-i", f, "::*", path(f"out/{i:03d}/")], None)
                                                  for i, f in enumerate(fats)] + [([sync, "-f", path("out")], None)],
                              prepare=lambda: out_folder(True)))
            cases.append(Case("bulk ls", [([lwdisk, "ls", *shelf], None)]))
            cases.append(Case("bulk mdir", [([mdir, "-i", f, "::"], None) for f in fats]))
            cases.append(Case("bulk grep", [([lwdisk, "grep", BULK_PATTERN, *shelf], None)]))
            cases.append(Case("bulk get+grep -r", [([lwdisk, "get", "-q", "-d", path("out"), *shelf], None),
                                                   ([grep, "-r", BULK_PATTERN, path("out")], None)],
                              prepare=out_folder))

        took = {c.name: [] for c in cases}
        for _ in range(a.rounds):
            rng.shuffle(cases)
            for c in cases:
                took[c.name].append(c.run())

        def spread(values, unit=""):
            return f"{percentile(values, 0.5):7.2f}{unit}  (p10-p90 {percentile(values, 0.1):.2f}-{percentile(values, 0.9):.2f})"

        print(f"Medians of {a.rounds} rounds, cases in a new random order each round (ms):")
        for name in sorted(took):
            print(f"  {name:<24} {spread(took[name])}")

        def report(label, num, den, goal):
            if num not in took or den not in took:
                print(f"  {label:<52} (not measured)")
                return
            ratios = [x / y for x, y in zip(took[num], took[den])]
            met = "met" if percentile(ratios, 0.5) <= goal else "not met"
            print(f"  {label:<52} {spread(ratios)}   goal <= {goal}  {met}")

        print("Median ratios of the cases timed in the same round:")
        for f in ("d88", "img"):
            report(f"whole run ({f}) / mcopy + sync", f"run {f}", "mcopy+sync", 1.0)
            report(f"whole run ({f}) / durable replace", f"run {f}", f"replace {f}", 1.25)
        report("whole run (imd) / durable replace", "run imd", "replace imd", 1.25)
        # HFE: a whole run on it against the same run on D88.
        if "hfe" in formats:
            report("whole run (hfe) / whole run (d88)", "run hfe", "run d88", 1.3)
        report("lwdisk ls / mdir", "lwdisk ls", "mdir", 1.0)
        report("lwdisk cat of one document / mtype", "lwdisk cat", "mtype", 1.0)
        report(f"lwdisk put of {PUT_TEXTS} texts (d88) / mcopy of {PUT_TEXTS} + sync", f"put {PUT_TEXTS} d88",
               f"mcopy {PUT_TEXTS}+sync", 1.5)
        report(f"lwdisk put of {PUT_TEXTS} texts (imd) / mcopy of {PUT_TEXTS} + sync", f"put {PUT_TEXTS} imd",
               f"mcopy {PUT_TEXTS}+sync", 1.5)
        # The bulk rows.
        n = a.bulk_images
        report(f"lwdisk get of {n} images / mcopy loop + sync", "bulk get", "bulk mcopy+sync", 1.2)
        report(f"lwdisk get --encoding sjis of {n} / mcopy loop + sync", "bulk get sjis", "bulk mcopy+sync", 1.0)
        report(f"lwdisk ls of {n} images / mdir loop", "bulk ls", "bulk mdir", 1.0)
        report(f"lwdisk grep of {n} images / get + grep -r", "bulk grep", "bulk get+grep -r", 1.2)

        print("Each further text in one put (ms a text, goal <= 0.1 and flat):")
        half = PUT_TEXTS // 2
        for f in ("d88", "imd"):
            early = [(b - a_) / (half - 1) for a_, b in zip(took[f"put 1 {f}"], took[f"put {half} {f}"])]
            late = [(b - a_) / (PUT_TEXTS - half) for a_, b in zip(took[f"put {half} {f}"], took[f"put {PUT_TEXTS} {f}"])]
            print(f"  {f}: texts 2-{half} {spread(early)}   texts {half + 1}-{PUT_TEXTS} {spread(late)}")

        time_v = "/usr/bin/time"
        if os.access(time_v, os.X_OK):
            print("Peak RSS (MiB, /usr/bin/time -v, median of 3; goal <= 3.5, on HFE's 3.2 MB file <= 6):")

            def peak(case):
                values = []
                for _ in range(3):
                    if case.prepare:
                        case.prepare()
                    for argv, stdin in case.steps[:1]:
                        r = subprocess.run([time_v, "-v", *argv], stdin=open(stdin or "/dev/null"),
                                           stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
                        values.append(int(re.search(r"Maximum resident set size \(kbytes\): (\d+)", r.stderr)[1]))
                return sorted(values)[1] / 1024

            by_name = {c.name: c for c in cases}
            for name in ["run imd", "run d88", "run img", f"put {PUT_TEXTS} d88", f"put {PUT_TEXTS} imd"] + \
                    (["run hfe"] if "hfe" in formats else []):
                v = peak(by_name[name])
                goal = 6 if name.endswith("hfe") else 3.5
                print(f"  {name:<24} {v:7.2f}  {'met' if v <= goal else 'not met'}")
            if mtools:
                print(f"  {'mcopy':<24} {peak(by_name['mcopy+sync']):7.2f}")
            # The bulk rows' peak memory (get over 200 images) reports here.
        else:
            print("Peak RSS: /usr/bin/time is not installed")
    finally:
        shutil.rmtree(W, ignore_errors=True)


if __name__ == "__main__":
    main()
