"""scripts/merge-reports on generated shard reports."""

import json
import os
import subprocess
import sys
import tempfile
import unittest

MERGE = os.path.join(os.path.dirname(__file__), "..", "..", "scripts", "merge-reports")
COUNTS = ("converted", "damaged", "skipped", "failed", "total", "bytes_in", "bytes_out", "ms")


def file_line(source, status, reason="", bytes_in=100, bytes_out=200, ms=3):
    output = "" if status == "failed" else os.path.splitext(source)[0] + ".png"
    return {
        "source": source,
        "output": output,
        "status": status,
        "reason": reason,
        "bytes_in": bytes_in,
        "bytes_out": bytes_out if output else 0,
        "ms": ms,
    }


def summary_line(lines):
    summary = {"summary": True, **dict.fromkeys(COUNTS, 0)}
    for line in lines:
        summary[line["status"]] = summary.get(line["status"], 0) + 1
        summary["total"] += 1
        for key in ("bytes_in", "bytes_out", "ms"):
            summary[key] += line[key]
    return summary


class MergeReportsTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.addCleanup(self.folder.cleanup)

    def path(self, name):
        return os.path.join(self.folder.name, name)

    def write_report(self, shard, lines, with_summary=True):
        records = list(lines) + ([summary_line(lines)] if with_summary else [])
        with open(self.path(f"shard-{shard}.jsonl"), "w", encoding="utf-8") as stream:
            stream.writelines(json.dumps(record) + "\n" for record in records)

    def merge(self, *arguments):
        return subprocess.run(
            [sys.executable, MERGE, *arguments], capture_output=True, text=True, check=False
        )

    def write_three_shards(self):
        self.write_report(0, [file_line("a.jpg", "converted", bytes_in=10), file_line("sub/b c.jpg", "damaged")])
        self.write_report(1, [file_line("d.jpg", "skipped"), file_line("sub/e.txt", "failed", "not a picture")])
        self.write_report(2, [file_line("z/f.gif", "failed", "cut short", ms=40)])

    def test_sums_every_count_and_lists_the_failed_files(self):
        self.write_three_shards()
        result = self.merge(
            "--shards", "3", "--json", self.path("summary.json"), "--failed", self.path("failed.txt"),
            self.folder.name,
        )
        self.assertEqual(result.returncode, 1, result.stderr)  # some file failed
        with open(self.path("summary.json"), encoding="utf-8") as stream:
            merged = json.load(stream)
        expected = {"converted": 1, "damaged": 1, "skipped": 1, "failed": 2, "total": 5,
                    "bytes_in": 410, "bytes_out": 600, "ms": 52, "reports": 3, "complete": 3}
        self.assertEqual({key: merged[key] for key in expected}, expected)
        self.assertEqual(merged["problems"], [])
        self.assertEqual(
            merged["failed_files"],
            [{"source": "sub/e.txt", "reason": "not a picture"}, {"source": "z/f.gif", "reason": "cut short"}],
        )
        with open(self.path("failed.txt"), encoding="utf-8") as stream:
            self.assertEqual(stream.read(), "sub/e.txt: not a picture\nz/f.gif: cut short\n")
        self.assertIn("5 files in 3 of 3 reports: 1 converted, 1 damaged", result.stdout)
        self.assertIn("  z/f.gif: cut short", result.stdout)

    def test_names_are_listed_with_control_characters_escaped_and_replaced_outputs_counted(self):
        evil = "\x1b]0;owned\x07\nforged: ok \udce9.jpg"  # a non-UTF-8 byte as the report holds it
        self.write_report(0, [file_line(evil, "failed", "not an image"),
                              file_line("p.jpg", "replaced", "p.png")])
        self.write_report(1, [file_line("p.png", "converted", "replaced the output of p.jpg")])
        result = self.merge("--failed", self.path("failed.txt"), self.path("shard-0.jsonl"),
                            self.path("shard-1.jsonl"))
        self.assertEqual(result.returncode, 1, result.stderr)
        shown = "\\e]0;owned\\x07\\nforged: ok \\xe9.jpg: not an image\n"
        with open(self.path("failed.txt"), encoding="utf-8") as stream:
            self.assertEqual(stream.read(), shown)
        self.assertIn("  " + shown, result.stdout)
        self.assertNotIn("\x1b", result.stdout)
        self.assertIn("1 replaced by a later file's output", result.stdout)

    def test_damaged_and_skipped_files_are_no_failure(self):
        self.write_report(0, [file_line("a.jpg", "damaged"), file_line("b.jpg", "skipped")])
        self.write_report(1, [file_line("c.jpg", "converted")])
        self.write_report(2, [])  # a shard can be empty when there are few files
        result = self.merge(self.path("shard-0.jsonl"), self.path("shard-1.jsonl"), self.path("shard-2.jsonl"))
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("3 files in 3 of 3 reports", result.stdout)
        self.assertNotIn("failed:", result.stdout)

    def test_incomplete_runs_are_errors(self):
        cases = {
            "a missing shard": (lambda: os.remove(self.path("shard-1.jsonl")), "shard-1.jsonl"),
            "no summary line": (lambda: self.write_report(2, [file_line("z.jpg", "converted")], False),
                                "no summary line"),
            "a file in two shards": (lambda: self.write_report(2, [file_line("a.jpg", "converted")]),
                                     "a.jpg: listed by both"),
            "a line that is not JSON": (lambda: self.append(2, "{\"source\": \n"), "not JSON"),
            "bytes that are not UTF-8": (lambda: self.append_bytes(2, b"\xff\xfe\n"), "not UTF-8"),
        }
        for name, (spoil, message) in cases.items():
            with self.subTest(name):
                self.write_three_shards()
                spoil()
                result = self.merge("--shards", "3", "--json", self.path("summary.json"), self.folder.name)
                self.assertEqual(result.returncode, 3, result.stdout)
                self.assertIn(message, result.stderr)
                with open(self.path("summary.json"), encoding="utf-8") as stream:
                    merged = json.load(stream)
                self.assertTrue(any(message in problem for problem in merged["problems"]))

    def test_a_folder_without_shards_argument_takes_every_shard_report_in_it(self):
        self.write_three_shards()
        result = self.merge(self.folder.name)
        self.assertIn("5 files in 3 of 3 reports", result.stdout)
        os.remove(self.path("shard-0.jsonl"))
        os.remove(self.path("shard-1.jsonl"))
        os.remove(self.path("shard-2.jsonl"))
        self.assertEqual(self.merge(self.folder.name).returncode, 3)

    def test_usage_errors(self):
        for arguments in ([], ["--shards", "0", self.folder.name], ["--bogus", self.folder.name]):
            with self.subTest(arguments=arguments):
                self.assertEqual(self.merge(*arguments).returncode, 2)

    def append(self, shard, text):
        with open(self.path(f"shard-{shard}.jsonl"), "a", encoding="utf-8") as stream:
            stream.write(text)

    def append_bytes(self, shard, data):
        with open(self.path(f"shard-{shard}.jsonl"), "ab") as stream:
            stream.write(data)


if __name__ == "__main__":
    unittest.main()
