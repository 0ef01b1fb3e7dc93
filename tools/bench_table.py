#!/usr/bin/env python3
"""Prints the benchmark results (Google Benchmark JSON) as a table a reader understands."""
import json
import platform
import sys


def cpu_model():
    try:
        with open("/proc/cpuinfo") as info:
            for line in info:
                if line.startswith("model name"):
                    return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return platform.processor() or "unknown CPU"


def ms(run):
    scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[run.get("time_unit", "ns")]
    return run["real_time"] * scale


def main(path):
    with open(path) as results:
        data = json.load(results)
    context = data["context"]
    runs = {run["name"]: run for run in data["benchmarks"] if run.get("run_type") != "aggregate"}
    print(f"Machine: {cpu_model()}, {context['num_cpus']} cores; the game built Release; "
          f"{context['date'][:10]}")
    print()
    print("| What | Souls | Time | Note |")
    print("|---|---:|---:|---|")
    for souls in (0, 1000, 10000, 100000, 1000000):
        submitted = runs.get(f"BM_FrameSubmission/{souls}")
        drawn = runs.get(f"BM_Frame/{souls}")
        if submitted:
            print(f"| Frame: update + collide + draw submission | {souls:,} | {ms(submitted):.3f} ms | |")
        if drawn:
            print(f"| Frame, software-rasterised in the headless renderer | {souls:,} | {ms(drawn):.3f} ms | |")
    for souls in (1000, 10000, 100000):
        indexed = runs.get(f"BM_FrameSubmission/{souls}")
        plain = runs.get(f"BM_FrameAllPairs/{souls}/iterations:3")
        if indexed and plain:
            print(f"| Frame with the all-pairs collision loop (submission) | {souls:,} | {ms(plain):.3f} ms "
                  f"| {ms(plain) / ms(indexed):,.0f}× the indexed frame |")
    logic = runs.get("BM_LogicFrame/1000")
    if logic:
        print(f"| Logic-only frame | 1,000 | {ms(logic) * 1000:.1f} µs "
              f"| {logic['frames_per_second']:,.0f} frames per second |")
    for name, label in (("BM_LoadItems/iterations:5", "Load items file"),
                        ("BM_SaveItems/iterations:5", "Save items file (waited for)"),
                        ("BM_SaveItemsFrameStall/iterations:5/manual_time",
                         "Frame stall when a soul triggers a save")):
        run = runs.get(name)
        if run:
            print(f"| {label} | 100,000 | {ms(run):.3f} ms | |")
    empty = runs.get("BM_RunningGame/0/iterations:1/manual_time")
    full = runs.get("BM_RunningGame/1000000/iterations:1/manual_time")
    if empty and not empty.get("error_occurred"):
        print(f"| Real game, headless: main thread wake-ups | 0 | "
              f"{empty['main_thread_wakeups_per_second']:,.0f} per second | |")
    for souls, run in ((0, empty), (1000000, full)):
        if run and not run.get("error_occurred"):
            note = (f"main thread {run['main_thread_core_percent']:.1f} % of a core, "
                    f"whole game {run['process_core_percent']:.1f} %")
            if souls and empty and not empty.get("error_occurred"):
                note += f"; {ms(run) / ms(empty):.2f}× the empty sea"
            print(f"| Real game, headless: main thread's work per frame | {souls:,} | "
                  f"{ms(run):.3f} ms | {note} |")
    music = runs.get("BM_RunningGameWithMusicThroughASoundServer/iterations:1/manual_time")
    if music and not music.get("error_occurred"):
        note = (f"main thread {music['main_thread_core_percent']:.1f} % of a core, "
                f"whole game {music['process_core_percent']:.1f} % with the music's threads")
        print(f"| Real game, headless, music through a sound server (PulseAudio, null sink) | 0 | "
              f"{ms(music):.3f} ms | {note} |")
    startup = runs.get("BM_StartupToFirstFrame/iterations:3/manual_time")
    if startup:
        print(f"| Start-up to first frame (headless, SoundFont included) | 0 | {ms(startup):.1f} ms | |")
    for name, label in (("SmallSoundFont", "TimGM6mb, 6 MB"), ("LargeSoundFont", "FluidR3_GM, 148 MB")):
        run = runs.get(f"StartupWith/{name}/iterations:3/manual_time")
        if run and not run.get("error_occurred"):
            print(f"| Start-up to first frame with the SoundFont {label} | 0 | {ms(run):.1f} ms "
                  f"| peak resident memory {run['peak_resident_MB']:.0f} MB |")

    for souls in (1000000, 5000000):
        run = runs.get(f"BM_StartupWithSouls/{souls}/iterations:1/manual_time")
        if run and not run.get("error_occurred"):
            print(f"| Start-up to first frame with a huge sea | {souls:,} | {ms(run):.1f} ms "
                  f"| peak resident memory {run['peak_resident_MB']:.0f} MB; exit after SIGTERM "
                  f"{run['exit_after_term_ms']:.0f} ms |")


if __name__ == "__main__":
    main(sys.argv[1])
