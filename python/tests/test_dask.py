"""The Dask recipe (python/examples/dask_domains.py), run as its documentation
gives it on a local cluster of two worker processes: its output files, put
together, are what domaincheck-batch -o domain,suffix,section,name writes
for the same input files, byte for byte; and a second run into the same
folder leaves that run's files alone."""

import os
import subprocess
import sys

import pytest

import support

RECIPE = os.path.join(support.SOURCE_DIR, "python", "examples", "dask_domains.py")

# Lines that a CSV reader or a text-mode file would change: blank and
# white-space lines, words pandas reads as missing, CRLF and lone CR, tabs
# and backslashes (escaped in the output), NUL, bytes that are not UTF-8,
# case, white space that is Unicode's, and a last line without its line feed.
AWKWARD = (b"www.example.co.uk\n\n   \nnan\nNaN\nnull\nNA\n#N/A\n\"quoted.com\"\n"
           b"crlf.example.com\r\nlone\rcr.example.com\n a.b.blogspot.com \ntab\there.com\n"
           b"back\\slash.example.com\nnul\0inside.com\n\xff\xfe.example.jp\nmail.\xe5\xb2\x90\xe9\x98\x9c.jp\n"
           b"WWW.Example.COM\n\xc2\xa0example.org\xe3\x80\x80\n192.0.2.1\nco.uk\nlast.example.net")


@pytest.fixture(scope="module")
def inputs(tmp_path_factory):
    folder = tmp_path_factory.mktemp("names")
    names = support.corpus(30_000, seed=7)
    files = []
    for index, part in enumerate([names[:12_000], names[12_000:12_001], names[12_001:], []]):
        path = folder / f"names-{index}.txt"
        path.write_bytes(b"".join(name + b"\n" for name in part))
        files.append(path)
    # A file without its last line feed before another file: its last line
    # is a line of its own, not the start of the next file's first.
    awkward = folder / "names-awkward.txt"
    awkward.write_bytes(AWKWARD)
    files.insert(1, awkward)
    return files


def run_recipe(output, inputs, options, tmp_path):
    # Dask reads its settings from the home folder: one of the test's own.
    environment = dict(os.environ, HOME=str(tmp_path))
    return subprocess.run([sys.executable, RECIPE, str(output), *map(str, inputs), "--workers", "2", *options],
                          capture_output=True, text=True, cwd=tmp_path, env=environment, timeout=300)


@pytest.mark.parametrize("options", [[], ["--icann-only", "--fold-case"]], ids=["default", "icann-fold"])
def test_the_recipe_gives_the_batch_commands_rows(inputs, tmp_path, options):
    output = tmp_path / "out"
    result = run_recipe(output, inputs, options, tmp_path)
    assert result.returncode == 0, result.stderr
    lines = 30_000 + AWKWARD.count(b"\n") + 1
    assert result.stdout.startswith(f"{lines} names in {len(inputs)} partitions"), result.stdout
    parts = sorted(output.iterdir())
    assert [p.name for p in parts] == [f"part-{i:05d}.tsv" for i in range(len(inputs))]
    written = b"".join(p.read_bytes() for p in parts)
    expected = subprocess.run([support.BATCH, "-o", "domain,suffix,section,name", *options, *map(str, inputs)],
                              capture_output=True, check=True).stdout
    assert written.split(b"\n") == expected.split(b"\n")


def test_a_folder_with_an_earlier_runs_parts_is_refused_unless_replaced(inputs, tmp_path):
    output = tmp_path / "out"
    assert run_recipe(output, inputs, [], tmp_path).returncode == 0
    first = {p.name: p.read_bytes() for p in output.iterdir()}
    # One file into the same folder: refused, the earlier files kept.
    refused = run_recipe(output, inputs[:1], [], tmp_path)
    assert refused.returncode == 2
    assert "part files of an earlier run" in refused.stderr and "--replace" in refused.stderr
    assert {p.name: p.read_bytes() for p in output.iterdir()} == first
    # With --replace, the folder holds that run's one file alone.
    replaced = run_recipe(output, inputs[:1], ["--replace"], tmp_path)
    assert replaced.returncode == 0, replaced.stderr
    assert [p.name for p in output.iterdir()] == ["part-00000.tsv"]
    expected = subprocess.run([support.BATCH, "-o", "domain,suffix,section,name", str(inputs[0])],
                              capture_output=True, check=True).stdout
    assert (output / "part-00000.tsv").read_bytes() == expected
