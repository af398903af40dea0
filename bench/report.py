"""The results as markdown: one table per payload, ratios to cp of the same
run, and the targets with what was measured against them.

Every ratio is the median of the ratios taken round by round (each round
times every command once, back to back), not a ratio of two medians: on a
shared machine a disturbance then touches both sides of one ratio."""
import statistics
from typing import Dict, List, Tuple

from contenders import Command
from timing import Measurement

# (payload, contender role, limit): wall time / cp's that must stay at or below limit.
COPY_TARGETS = [("big", "stub", 1.15), ("wide", "stub", 1.15), ("example", "stub", 1.3),
                ("tiny", "stub", 1.1), ("big", "plain", 1.1), ("wide", "plain", 1.1)]
# Payloads where the stub's CPU time, too, must stay within its COPY_TARGETS limit.
CPU_TARGET_PAYLOADS = ("big", "wide")
# What checking the record may cost: the stub's time on the package with it
# over its time on the same payload packed with --no-integrity, minus one.
CHECKSUM_OVERHEAD_NATIVE = 0.10
# The same for the i686 stub under Wine, wall and CPU, on the payloads whose
# time is in their bytes.
CHECKSUM_OVERHEAD_I686 = 0.10
CHECKSUM_OVERHEAD_I686_PAYLOADS = ("big", "wide")
# The i686 stub under Wine against CopyFileW under the same Wine, on big.
I686_COPY_LIMIT = 1.0
# Both Windows stubs against CopyFileW on the payloads of small files.
WINDOWS_PER_FILE_LIMIT = 1.15
WINDOWS_PER_FILE_PAYLOADS = ("example", "tiny", "small")
# The stub must be at least this many times faster than the 7-Zip SFX module.
SEVEN_ZIP_SPEEDUP = 2.5
RSS_LIMIT_KIB = 4096
I686_STUB_LIMIT = 40 * 1024


def _ms(seconds: float) -> str:
    return "%.1f" % (seconds * 1000) if seconds < 10 else "%.0f" % (seconds * 1000)


def _mib(kib: float) -> str:
    return "%.2f MiB" % (kib / 1024)


def ratio(mine: Measurement, reference: Measurement, kind: str = "wall") -> float:
    """The median over the rounds of mine's time over reference's, wall or cpu."""
    pairs = zip(getattr(mine, kind), getattr(reference, kind))
    ratios = [a / b for a, b in pairs if b > 0]
    return statistics.median(ratios) if ratios else float("nan")


def payload_table(commands: List[Command], results: Dict[str, Measurement]) -> List[str]:
    limit = next(results[c.name] for c in commands if c.role == "cp")
    lines = ["| Command | Wall ms | Wall × cp | CPU ms | CPU × cp | Peak RSS | Note |",
             "|---|--:|--:|--:|--:|--:|---|"]
    for command in commands:
        m = results[command.name]
        name = "**%s**" % command.name if command.role == "stub" else command.name
        lines.append("| %s | %s | %.2f | %s | %.2f | %s | %s |" % (
            name, _ms(m.wall_median), ratio(m, limit), _ms(m.cpu_median),
            ratio(m, limit, "cpu"), _mib(m.rss_median), command.note))
    return lines


def _role(commands, results, role):
    command = next((c for c in commands if c.role == role), None)
    return results[command.name] if command else None


def _scatter(run) -> float:
    commands, results = run
    samples = _role(commands, results, "stub").rss_kib
    return max(samples) - min(samples)


def _named(commands, results, name):
    command = next((c for c in commands if c.name == name), None)
    return results[command.name] if command else None


def _add(rows, text, value, met):
    rows.append("| %s | %s | %s |" % (text, value, "yes" if met else "**no**"))


def target_rows(runs: Dict[str, Tuple[List[Command], Dict[str, Measurement]]]) -> List[str]:
    rows = ["| Target | Measured | Met |", "|---|--:|:-:|"]
    for payload, role, limit in COPY_TARGETS:
        if payload not in runs:
            continue
        commands, results = runs[payload]
        name = "sfxstub" if role == "stub" else "sfxstub --no-integrity"
        mine, cp = _named(commands, results, name), _role(commands, results, "cp")
        kinds = ("wall", "cpu") if role == "stub" and payload in CPU_TARGET_PAYLOADS else ("wall",)
        for kind in kinds:
            measured = ratio(mine, cp, kind)
            _add(rows, "%s: %s %s ≤ %.2f× cp" % (payload, name, kind.replace("cpu", "CPU"),
                                                  limit), "%.2f×" % measured, measured <= limit)
    for payload, (commands, results) in runs.items():
        checked = _named(commands, results, "sfxstub")
        plain = _named(commands, results, "sfxstub --no-integrity")
        overhead = ratio(checked, plain) - 1
        _add(rows, "%s: checking the record costs ≤ %.0f %%" % (
            payload, CHECKSUM_OVERHEAD_NATIVE * 100), "%+.1f %%" % (overhead * 100),
            overhead <= CHECKSUM_OVERHEAD_NATIVE)
    for payload in ("big", "wide"):
        if payload not in runs:
            continue
        commands, results = runs[payload]
        stub, seven = _role(commands, results, "stub"), _role(commands, results, "7z")
        if seven is not None:
            speedup = ratio(seven, stub)
            _add(rows, "%s: sfxstub ≥ %.1f× faster than 7-Zip SFX" % (payload, SEVEN_ZIP_SPEEDUP),
                 "%.2f×" % speedup, speedup >= SEVEN_ZIP_SPEEDUP)
    stub_rss = {payload: _role(c, r, "stub").rss_median for payload, (c, r) in runs.items()}
    for payload, kib in stub_rss.items():
        _add(rows, "%s: sfxstub peak RSS ≤ 4 MiB" % payload, _mib(kib), kib <= RSS_LIMIT_KIB)
    if "example" in stub_rss and "big" in stub_rss:
        # Linux reads a process's RSS from per-CPU counters, approximately:
        # runs of one and the same command scatter by a few hundred KiB. The
        # two count as the same when they differ by no more than that scatter.
        scatter = max(_scatter(runs["example"]), _scatter(runs["big"]))
        difference = abs(stub_rss["example"] - stub_rss["big"])
        _add(rows, "sfxstub peak RSS the same for example and big (within the run-to-run "
             "scatter, %.0f KiB)" % scatter,
             "%s / %s" % (_mib(stub_rss["example"]), _mib(stub_rss["big"])), difference <= scatter)
    return rows


def windows_table(commands: List[Command], results: Dict[str, Measurement]) -> List[str]:
    lines = ["| Command | Wall ms | Wall × copy | CPU ms | CPU × copy | Note |",
             "|---|--:|--:|--:|--:|---|"]
    for command in commands:
        m, copy = results[command.name], results[command.reference]
        name = "**%s**" % command.name if command.role == "stub-i686" else command.name
        lines.append("| %s | %s | %.2f | %s | %.2f | %s |" % (
            name, _ms(m.wall_median), ratio(m, copy), _ms(m.cpu_median), ratio(m, copy, "cpu"),
            command.note))
    return lines


def windows_summary(payloads, windows_runs) -> List[str]:
    shown = [p for p in payloads if p.name in windows_runs]
    lines = ["| Wall time (CPU time) × CopyFileW under the same Wine | " +
             " | ".join(p.name for p in shown) + " |", "|---|" + "--:|" * len(shown)]
    for command in windows_runs[shown[0].name][0]:
        cells = []
        for payload in shown:
            commands, results = windows_runs[payload.name]
            mine = results.get(command.name)
            cells.append("%.2f (CPU %.2f)" % (ratio(mine, results[command.reference]),
                                               ratio(mine, results[command.reference], "cpu"))
                         if mine else "–")
        name = "**%s**" % command.name if command.role == "stub-i686" else command.name
        lines.append("| %s | %s |" % (name, " | ".join(cells)))
    return lines


def windows_target_rows(windows_runs, stub_sizes) -> List[str]:
    rows = ["| Target | Measured | Met |", "|---|--:|:-:|"]
    for payload, (commands, results) in windows_runs.items():
        for label in ("i686", "x86_64"):
            checked, plain = _role(commands, results, "stub-" + label), _role(
                commands, results, "plain-" + label)
            wall, cpu = ratio(checked, plain) - 1, ratio(checked, plain, "cpu") - 1
            measured = "%+.1f %% wall, %+.1f %% CPU" % (wall * 100, cpu * 100)
            if label == "i686" and payload in CHECKSUM_OVERHEAD_I686_PAYLOADS:
                _add(rows, "%s: checking the record costs the i686 stub ≤ %.0f %%" % (
                    payload, CHECKSUM_OVERHEAD_I686 * 100), measured,
                    max(wall, cpu) <= CHECKSUM_OVERHEAD_I686)
            else:
                rows.append("| %s: checking the record costs the %s stub (no target) | "
                            "%s | – |" % (payload, label, measured))
    if "big" in windows_runs:
        commands, results = windows_runs["big"]
        measured = ratio(_role(commands, results, "stub-i686"),
                         _role(commands, results, "copy-i686"))
        _add(rows, "big: i686 sfxstub ≤ %.1f× CopyFileW" % I686_COPY_LIMIT, "%.2f×" % measured,
             measured <= I686_COPY_LIMIT)
    for payload, (commands, results) in windows_runs.items():
        if payload not in WINDOWS_PER_FILE_PAYLOADS:
            continue
        for label in ("i686", "x86_64"):
            measured = ratio(_role(commands, results, "stub-" + label),
                             _role(commands, results, "copy-" + label))
            _add(rows, "%s: %s sfxstub ≤ %.2f× CopyFileW" % (payload, label,
                                                           WINDOWS_PER_FILE_LIMIT),
                 "%.2f×" % measured, measured <= WINDOWS_PER_FILE_LIMIT)
    for payload, (commands, results) in windows_runs.items():
        stub, nsis = _role(commands, results, "stub-i686"), _role(commands, results, "nsis-i686")
        if nsis is not None:
            speedup = ratio(nsis, stub)
            _add(rows, "%s: i686 sfxstub faster than NSIS" % payload, "%.2f×" % speedup,
                 speedup > 1)
    if "i686" in stub_sizes:
        _add(rows, "i686 sfxstub ≤ %d KiB" % (I686_STUB_LIMIT // 1024),
             "%d bytes" % stub_sizes["i686"], stub_sizes["i686"] <= I686_STUB_LIMIT)
    return rows


def summary_table(payloads, runs) -> List[str]:
    """Wall time as a multiple of cp's, every contender by every payload."""
    shown = [p for p in payloads if p.name in runs]
    lines = ["| Wall time (CPU time) × cp | " + " | ".join(p.name for p in shown) + " |",
             "|---|" + "--:|" * len(shown)]
    for command in runs[shown[0].name][0]:
        cells = []
        for payload in shown:
            commands, results = runs[payload.name]
            limit = _role(commands, results, "cp")
            mine = results.get(command.name)
            cells.append("%.2f (CPU %.2f)" % (ratio(mine, limit), ratio(mine, limit, "cpu"))
                         if mine else "–")
        name = "**%s**" % command.name if command.role == "stub" else command.name
        lines.append("| %s | %s |" % (name, " | ".join(cells)))
    return lines


def write(path: str, context: dict, payloads, runs, rounds: Dict[str, Tuple[int, int]],
          windows_runs=None):
    lines = ["# Benchmark results", "",
             "Measured %s with `bench/run.sh`; the run took %s." % (context["date"],
                                                                   context["duration"]), "",
             "- Machine: %s; vector extensions: %s" % (context["machine"], context["vector"]),
             "- System: %s; payloads and packages on %s" % (context["system"], context["disk"]),
             "- Tools: %s" % context["tools"],
             "- Load average: %s (a shared machine: others may have been "
             "compiling during the run)" % context["load"],
             "",
             "Medians of the measured runs of each command (one warm-up run first), the "
             "commands alternated round by round; CPU is user + system time; every ratio "
             "is the median of the ratios of the rounds; peak RSS from "
             "`/usr/bin/time` in runs of its own (for a script, its largest process). "
             "Ratios are to `cp` "
             "of the same run. Every command's output was compared with the payload (`cmp`) "
             "before it was timed. The stub's package is built with `sfxpack --no-setup` "
             "and holds no SETUP.EXE, so its start fails at once and nothing is launched; "
             "the peers start nothing either.", ""]
    for payload in payloads:
        if payload.name not in runs:
            continue
        commands, results = runs[payload.name]
        timed, sized = rounds[payload.name]
        lines += ["## %s: %s" % (payload.name, payload.description), "",
                  "%d timed runs, %d memory runs per command." % (timed, sized), ""]
        lines += payload_table(commands, results) + [""]
    lines += ["## Summary", ""] + summary_table(payloads, runs) + [""]
    lines += ["## Targets", ""] + target_rows(runs) + [""]
    if windows_runs:
        lines += ["## Windows builds under Wine", "",
                  "The i686 stub and CopyFileW (i686) and NSIS's x86 installer run under "
                  "32-bit Wine, %s; the x86_64 ones under wine64. Each ratio is to "
                  "CopyFileW of the same Wine, in the same rounds; the same number of "
                  "timed runs as above, no memory runs (that would be Wine's)." %
                  context["wine32"], ""]
        for payload in payloads:
            if payload.name in windows_runs:
                lines += ["### %s" % payload.name, ""]
                lines += windows_table(*windows_runs[payload.name]) + [""]
        lines += ["### Summary", ""] + windows_summary(payloads, windows_runs) + [""]
        lines += ["### Targets", ""]
        lines += windows_target_rows(windows_runs, context["stub_sizes"]) + [""]
    with open(path, "w") as out:
        out.write("\n".join(lines))
