"""Counts the lines that mention a word across a folder of files in mixed encodings, on
a local Dask cluster, and converts them all to UTF-8.

    PYTHONPATH=build/release/python python3 examples/python/mixed_encodings.py [FOLDER]

Without a folder it writes a small one first (the same text in six encodings). Each
file's encoding is named by its name's suffix (notes.Shift_JIS.txt, ...).
"""

import os
import sys
import tempfile

import dask.bag
import distributed

import zntext
import zntext.dask

TEXT = "Software freedom: the licence, the source.\nЛицензия и исходный код.\n" \
       "ライセンスとソースコード。\n许可证和源代码。\n라이선스와 소스 코드.\n" * 200


def sample_folder():
    folder = tempfile.mkdtemp(prefix="zntext-example-")
    for encoding in ["UTF-8", "UTF-16", "windows-1251", "Shift_JIS", "GB18030", "EUC-KR"]:
        data = zntext.encode(TEXT, encoding)  # characters a codec lacks become "?"
        with open(os.path.join(folder, f"notes.{encoding}.txt"), "wb") as file:
            file.write(data)
    return folder


def encoding_of(path):
    return os.path.basename(path).split(".")[-2]


def main(folder):
    paths = sorted(os.path.join(folder, name) for name in os.listdir(folder) if name.endswith(".txt"))
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, dashboard_address=None) as cluster, \
            distributed.Client(cluster) as client:
        lines = dask.bag.concat([zntext.dask.read_text(path, encoding_of(path), blocksize=4096) for path in paths])
        count = client.compute(zntext.dask.grep(lines, "source|исходный|ソース|源代码|소스").count()).result()
        print(f"{len(paths)} files, {count} lines about the source")
        for path in paths:
            out = os.path.join(folder, "utf-8")
            result = client.compute(zntext.dask.transcode([path], encoding_of(path), "UTF-8", out)).result()
            print(f"{os.path.basename(path)}: {result[0][1]} invalid input, {result[0][2]} unencodable")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else sample_folder()))
