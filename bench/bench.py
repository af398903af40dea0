"""The benchmark's driver: for each payload, generate it, build every
contender's package, check every contender's output once, time them side by
side and write the results as markdown. run.sh builds the programs first."""
import argparse
import contextlib
import os
import shutil
import sys
import tempfile
import time

import contenders
import machine
import page_cache
import payloads
import report
import timing
import verify
import windows


def progress(text):
    print("bench: " + text, file=sys.stderr, flush=True)


def check_space(directory, payload, packages):
    # The payload, its packages (each about its size) and one extraction.
    needed = (packages + 2) * payload.total_bytes + (256 << 20)
    free = shutil.disk_usage(directory).free
    if free < needed:
        sys.exit("bench: %s needs %d MiB free in %s, only %d MiB are" % (
            payload.name, needed >> 20, directory, free >> 20))


def time_side_by_side(payload, commands, names, paths, out_dir, rounds, rss_rounds):
    """Checks every command's output, settles their inputs in the page cache
    and times them, alternated round by round."""
    for command in commands:
        verify.check_output(command, names, paths, out_dir)
    progress("%s: outputs of %s match the payload" % (
        payload.name, ", ".join(command.name for command in commands)))
    # This also writes back everything written so far, so that nothing is still
    # going to disk while timing.
    page_cache.settle(sorted({path for command in commands for path in command.inputs}))
    return timing.measure(commands, out_dir, rounds, rss_rounds,
                          lambda text: progress("%s: %s" % (payload.name, text)))


def windows_builds(args):
    if not args.windows:
        return []
    root = os.path.abspath(args.windows)
    baseline = os.path.abspath(args.baseline_windows) if args.baseline_windows else None

    def build(label, loader, nsis_target):
        return windows.WindowsBuild(
            label, loader, os.path.join(root, label, "sfxstub.exe"),
            os.path.join(root, label, "copy_files.exe"), nsis_target,
            os.path.join(baseline, "mingw-%s" % label, "bin", "sfxstub.exe") if baseline else None)

    nsis = shutil.which("makensis") is not None
    return [build("i686", windows.WINE32, "x86-unicode" if nsis else ""),
            build("x86_64", windows.WINE64, "amd64-unicode" if nsis else "")]


def run_payload(payload, args, work, builds):
    progress("%s: generating %d MiB" % (payload.name, payload.total_bytes >> 20))
    check_space(work, payload, 8)
    source = os.path.join(work, "payload", payload.name)
    paths = payloads.generate(payload, source)
    names = [name for name, _ in payload.files]
    out_dir = os.path.join(work, "out")
    os.makedirs(out_dir, exist_ok=True)
    # Process start dominates the payloads of small files and scatters more:
    # more runs.
    small = payload.name in payloads.PER_FILE_PAYLOADS
    rounds = args.runs * 3 if small else args.runs
    # Memory scatters little but costs a run each: five runs where runs are long.
    rss_rounds = rounds if small else 5

    progress("%s: building packages" % payload.name)
    package_dir = os.path.join(work, "packages", payload.name)
    commands = contenders.all_contenders(args.packer, args.stub, names, paths, source,
                                         package_dir, args.baseline)
    results = time_side_by_side(payload, commands, names, paths, out_dir, rounds, rss_rounds)
    shutil.rmtree(package_dir)
    windows_run = None
    if builds:
        progress("%s: building the Windows packages" % payload.name)
        baseline_packer = os.path.join(args.baseline, "sfxpack") if args.baseline else None
        found = windows.contenders(builds, args.packer, baseline_packer, names, paths,
                                   package_dir, out_dir)
        # Memory is not measured under Wine: it would be the loader's.
        windows_run = (found, time_side_by_side(payload, found, names, paths, out_dir,
                                                rounds, 0))
        shutil.rmtree(package_dir)
    shutil.rmtree(source)
    return (commands, results), windows_run, (rounds, rss_rounds)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--stub", required=True, help="the native sfxstub")
    parser.add_argument("--packer", required=True, help="the native sfxpack")
    parser.add_argument("--output", required=True, help="markdown file for the results")
    parser.add_argument("--baseline", help="a folder with an earlier build's sfxstub and sfxpack, "
                        "timed beside this build")
    parser.add_argument("--windows", help="a folder with i686/ and x86_64/, each holding "
                        "sfxstub.exe and copy_files.exe: also times them under Wine")
    parser.add_argument("--baseline-windows", help="an earlier build folder holding "
                        "mingw-i686/bin/sfxstub.exe and mingw-x86_64/bin/sfxstub.exe, "
                        "timed beside the --windows stubs")
    parser.add_argument("--runs", type=int, default=7, help="measured runs per command (≥ 5)")
    parser.add_argument("--payloads", default="example,tiny,small,big,wide",
                        help="comma-separated")
    parser.add_argument("--quick", action="store_true",
                        help="big and wide cut to 1/16: a trial of the harness")
    parser.add_argument("--work-dir", default=os.environ.get("TMPDIR", "/var/tmp"),
                        help="where payloads, packages and outputs go (default /var/tmp)")
    args = parser.parse_args()
    if args.runs < 5:
        parser.error("--runs must be at least 5")
    args.stub = os.path.abspath(args.stub)
    args.packer = os.path.abspath(args.packer)

    wanted = args.payloads.split(",")
    chosen = [p for p in payloads.all_payloads(args.quick) if p.name in wanted]
    builds = windows_builds(args)
    if builds and not windows.available():
        sys.exit("bench: --windows needs %s, %s and %s" % (windows.WINE32, windows.WINE64,
                                                           windows.WINESERVER))
    started = time.monotonic()
    work = tempfile.mkdtemp(prefix="sfxbench.", dir=args.work_dir)
    try:
        context = machine.describe(work)
        runs, windows_runs, rounds = {}, {}, {}
        with windows.PrivatePrefix(os.path.join(work, "wineprefix")) if builds \
                else contextlib.nullcontext():
            if builds:
                context["wine32"] = machine.wine32_route(windows.WINE32)
            for payload in chosen:
                runs[payload.name], windows_run, rounds[payload.name] = run_payload(
                    payload, args, work, builds)
                if windows_run:
                    windows_runs[payload.name] = windows_run
        context["load"] = "%s at the start, %.2f at the end" % (context["load"],
                                                                os.getloadavg()[0])
        context["duration"] = "%.0f minutes" % ((time.monotonic() - started) / 60)
        context["stub_sizes"] = {build.label: os.path.getsize(build.stub) for build in builds}
        report.write(args.output, context, chosen, runs, rounds, windows_runs)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    progress("results written to %s" % args.output)
    with open(args.output) as results:
        sys.stdout.write(results.read())


if __name__ == "__main__":
    main()
