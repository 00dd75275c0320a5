"""scripts/slurm-convert against a recording sbatch: what it submits, and what
the submitted tasks then run. The real cluster run is scripts/test-cluster."""

import json
import os
import stat
import subprocess
import tempfile
import unittest

SCRIPTS = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..", "scripts"))
SLURM_CONVERT = os.path.join(SCRIPTS, "slurm-convert")

# Records its arguments, one JSON list per call, and answers like --parsable.
FAKE_SBATCH = """#!/usr/bin/env python3
import json, os, sys
log = os.environ["SBATCH_LOG"]
calls = open(log).read().splitlines() if os.path.exists(log) else []
open(log, "a").write(json.dumps(sys.argv[1:]) + "\\n")
print(f"{100 + len(calls)};testcluster")
"""

# Claims the cluster options in --help and records its arguments otherwise.
FAKE_CONVERTER = """#!/usr/bin/env python3
import json, os, sys
if sys.argv[1:] == ["--help"]:
    print("  --shard K/N   --report FILE" if os.environ.get("FAKE_HAS_SHARD") else "  -f FORMAT")
    sys.exit(0)
open(os.environ["CONVERTER_LOG"], "w").write(json.dumps(sys.argv[1:]))
"""


def write_executable(path, text):
    with open(path, "w", encoding="utf-8") as stream:
        stream.write(text)
    os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR | stat.S_IXGRP | stat.S_IXOTH)


class SlurmConvertTest(unittest.TestCase):
    def setUp(self):
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        self.root = folder.name
        bin_folder = os.path.join(self.root, "bin")
        os.mkdir(bin_folder)
        write_executable(os.path.join(bin_folder, "sbatch"), FAKE_SBATCH)
        self.converter = os.path.join(self.root, "pictavor convert")
        write_executable(self.converter, FAKE_CONVERTER)
        self.source = os.path.join(self.root, "my pictures")
        self.dest = os.path.join(self.root, "out 100%")
        os.mkdir(self.source)
        self.environment = {
            **os.environ,
            "PATH": bin_folder + os.pathsep + os.environ["PATH"],
            "SBATCH_LOG": os.path.join(self.root, "sbatch.log"),
            "CONVERTER_LOG": os.path.join(self.root, "converter.log"),
            "PICTAVOR_CONVERT": self.converter,
            "FAKE_HAS_SHARD": "1",
        }
        self.environment.pop("PICTAVOR_SHARDS", None)

    def submit(self, *arguments, **environment):
        return subprocess.run(
            [SLURM_CONVERT, *arguments],
            cwd=self.root,
            env={**self.environment, **environment},
            capture_output=True,
            text=True,
            check=False,
        )

    def sbatch_calls(self):
        if not os.path.exists(self.environment["SBATCH_LOG"]):
            return []
        with open(self.environment["SBATCH_LOG"], encoding="utf-8") as stream:
            return [json.loads(line) for line in stream]

    # Runs what sbatch was given (script, then its arguments) as a Slurm task would.
    def run_submitted(self, call, **environment):
        script_at = call.index(SLURM_CONVERT)
        return subprocess.run(
            ["bash", *call[script_at:]],
            cwd="/",
            env={**self.environment, **environment},
            capture_output=True,
            text=True,
            check=False,
        )

    def test_submits_an_array_of_shards_then_a_merge_job_that_waits_for_it(self):
        result = self.submit("--shards", "3", "my pictures", "out 100%", "--partition=big", "-c", "2",
                             "--", "-f", "png", "--width", "80")
        self.assertEqual(result.returncode, 0, result.stderr)
        array, merge = self.sbatch_calls()
        reports = os.path.join(self.dest, "pictavor-reports")
        logs = reports.replace("%", "%%")
        self.assertEqual(array[:5], ["--parsable", "--job-name=pictavor-convert", "--array=0-2",
                                     f"--output={logs}/shard-%a.log", "--partition=big"])
        self.assertEqual(array[5:7], ["-c", "2"])
        self.assertEqual(array[7:], [SLURM_CONVERT, "--task", self.converter, "3", self.source, self.dest,
                                     "-f", "png", "--width", "80"])
        self.assertIn("--dependency=afterany:100", merge)
        self.assertIn(f"--output={logs}/merge.log", merge)
        self.assertEqual(merge[-4:], ["--merge", os.path.join(SCRIPTS, "merge-reports"), "3", reports])
        self.assertIn("job array 100 (3 shards) and merge job 101", result.stdout)
        self.assertIn("squeue -j 100,101", result.stdout)

    def test_a_task_converts_its_shard_with_the_cpus_slurm_gave_it(self):
        self.submit("my pictures", "out 100%", "--", "-f", "png")
        array, _ = self.sbatch_calls()
        self.assertIn("--array=0-3", array)  # four shards unless told otherwise
        task = self.run_submitted(array, SLURM_ARRAY_TASK_ID="2", SLURM_ARRAY_TASK_COUNT="4",
                                  SLURM_CPUS_PER_TASK="3")
        self.assertEqual(task.returncode, 0, task.stderr)
        with open(self.environment["CONVERTER_LOG"], encoding="utf-8") as stream:
            arguments = json.load(stream)
        report = os.path.join(self.dest, "pictavor-reports", "shard-2.jsonl")
        self.assertEqual(arguments, ["-R", "--existing", "skip", "--shard", "2/4", "--report", report, "-q",
                                     "--jobs", "3", "-f", "png", "--", self.source, self.dest])

    def test_the_merge_job_merges_the_shard_reports(self):
        self.submit("--shards=2", "my pictures", "out 100%")
        _, merge = self.sbatch_calls()
        reports = os.path.join(self.dest, "pictavor-reports")
        summary = {"summary": True, "converted": 1, "damaged": 0, "skipped": 0, "failed": 0, "total": 1,
                   "bytes_in": 5, "bytes_out": 7, "ms": 1}
        with open(os.path.join(reports, "shard-0.jsonl"), "w", encoding="utf-8") as stream:
            stream.write(json.dumps({"source": "a.jpg", "output": "a.png", "status": "converted", "reason": "",
                                     "bytes_in": 5, "bytes_out": 7, "ms": 1}) + "\n" + json.dumps(summary) + "\n")
        self.assertEqual(self.run_submitted(merge).returncode, 3)  # shard 1 never reported
        with open(os.path.join(reports, "shard-1.jsonl"), "w", encoding="utf-8") as stream:
            stream.write(json.dumps({**summary, "converted": 0, "total": 0, "bytes_in": 0, "bytes_out": 0}) + "\n")
        done = self.run_submitted(merge)
        self.assertEqual(done.returncode, 0, done.stderr)
        with open(os.path.join(reports, "summary.json"), encoding="utf-8") as stream:
            self.assertEqual(json.load(stream)["total"], 1)

    def test_an_earlier_runs_reports_are_set_aside(self):
        reports = os.path.join(self.dest, "pictavor-reports")
        os.makedirs(reports)
        for name in ("shard-5.jsonl", "summary.json"):
            open(os.path.join(reports, name), "w", encoding="utf-8").close()
        self.assertEqual(self.submit("my pictures", "out 100%").returncode, 0)
        self.assertEqual(sorted(os.listdir(reports)), ["previous"])
        self.assertEqual(sorted(os.listdir(os.path.join(reports, "previous"))), ["shard-5.jsonl", "summary.json"])

    def test_refuses_before_submitting_anything(self):
        cases = {
            "no shards": (["--shards", "0", "my pictures", "out"], {}),
            "shards not a number": (["--shards", "four", "my pictures", "out"], {}),
            "no such source": (["missing", "out"], {}),
            "one folder only": (["my pictures"], {}),
            "a converter without --shard": (["my pictures", "out"], {"FAKE_HAS_SHARD": ""}),
            "no converter": (["my pictures", "out"], {"PICTAVOR_CONVERT": os.path.join(self.root, "none")}),
        }
        for name, (arguments, environment) in cases.items():
            with self.subTest(name):
                result = self.submit(*arguments, **environment)
                self.assertEqual(result.returncode, 2, result.stdout)
                self.assertEqual(self.sbatch_calls(), [])


if __name__ == "__main__":
    unittest.main()
