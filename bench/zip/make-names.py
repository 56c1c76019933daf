#!/usr/bin/env python3
"""Makes a zip of many small entries whose names are stored as a Windows zip
tool stores them: in a DOS code page, without the UTF-8 flag, from an NTFS
host. For timing how names are listed (never a test):

    bench/zip/make-names.py OUT.zip [--count N] [--charset cp866|ascii|...]
    LANG=ru_RU.UTF-8 farm-bench --vs 'OLD/arctool list OUT.zip' -- NEW/arctool list OUT.zip

cp866 names are Russian words in folders of 100; ascii names are e000123.txt
in folders of 1000.
"""
import argparse
import random
import zipfile

RUSSIAN = ("документ отчёт письмо папка таблица договор приказ счёт фотография "
           "презентация архив проект список заявка справка квартал итог новый "
           "рабочий старый копия черновик").split()


def ascii_name(i):
    return f"d{i // 1000:03}/e{i:06}.txt"


def russian_name(i, rng):
    words = " ".join(rng.choice(RUSSIAN) for _ in range(rng.randint(1, 4)))
    return f"{rng.choice(RUSSIAN).capitalize()} {i // 100}/{words.capitalize()} {i}.txt"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("out")
    parser.add_argument("--count", type=int, default=20000)
    parser.add_argument("--charset", default="cp866")
    args = parser.parse_args()
    charset = args.charset

    # The name's bytes as they are, flag bits untouched: no UTF-8 flag.
    def encode_name(info):
        return info.filename.encode(charset), info.flag_bits

    zipfile.ZipInfo._encodeFilenameFlags = encode_name
    rng = random.Random(7)
    with zipfile.ZipFile(args.out, "w", zipfile.ZIP_STORED) as archive:
        for i in range(args.count):
            name = ascii_name(i) if charset == "ascii" else russian_name(i, rng)
            info = zipfile.ZipInfo(name, date_time=(2024, 5, 1, 12, 0, 0))
            info.create_system = 10  # Windows NTFS
            archive.writestr(info, b"x")


if __name__ == "__main__":
    main()
