"""The Windows section: the shipped builds run under Wine, each beside the
system's own file copy (CopyFileW, bench/copy_files.c) and a Windows peer
installer (NSIS, store mode) run under the same Wine, so that every ratio is
taken between two programs under one loader. Absolute times under Wine mean
little; the ratios are what is reported."""
import os
import subprocess
from dataclasses import dataclass
from typing import List, Optional

from contenders import Command, stub_package

WINE32 = "/usr/lib/wine/wine"
WINE64 = "/usr/lib/wine/wine64"
WINESERVER = "/usr/lib/wine/wineserver"


@dataclass
class WindowsBuild:
    label: str  # "i686" (the shipped stub) or "x86_64"
    loader: str  # the Wine that runs it
    stub: str
    copy: str  # copy_files.exe of the same build
    nsis_target: str  # makensis's Target of the same width
    baseline_stub: Optional[str] = None  # an earlier build's stub, timed beside it


def available() -> bool:
    return all(os.access(path, os.X_OK) for path in (WINE32, WINE64, WINESERVER))


def wine_path(path: str) -> str:
    """The path as a Windows program under Wine sees it, through drive Z:."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


class PrivatePrefix:
    """A Wine prefix of the run's own with one persistent wineserver, so that
    no timed run pays for starting the server; stopped (only this one) at the
    end."""

    def __init__(self, directory: str):
        self.directory = directory

    def __enter__(self):
        os.makedirs(self.directory, exist_ok=True)
        os.environ["WINEPREFIX"] = self.directory
        os.environ["WINEDEBUG"] = "-all"
        subprocess.run([WINESERVER, "-p"], check=True)
        # The prefix is made by its first program; wineboot makes it now, untimed.
        subprocess.run([WINE64, "wineboot", "--init"], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return self

    def __exit__(self, *exc):
        subprocess.run([WINESERVER, "-k"], stderr=subprocess.DEVNULL)
        subprocess.run([WINESERVER, "-w"], stderr=subprocess.DEVNULL)


def nsis_package(target: str, paths: List[str], package: str) -> str:
    """An NSIS installer of the payload in store mode (its CRC check of the
    whole installer left on, as by default), silent, into the folder /D= names."""
    script = package + ".nsi"
    lines = ["Unicode true", "Target " + target, "SetCompress off", 'Name "bench payload"',
             'OutFile "%s"' % package, "RequestExecutionLevel user", "SilentInstall silent",
             r'InstallDir "$TEMP\sfxbench"', "Section", '  SetOutPath "$INSTDIR"']
    lines += ['  File "%s"' % path for path in paths]
    lines += ["SectionEnd", ""]
    with open(script, "w") as out:
        out.write("\n".join(lines))
    subprocess.run(["makensis", "-V1", script], check=True, stdout=subprocess.DEVNULL)
    os.remove(script)
    return package


def contenders(builds: List[WindowsBuild], packer: str, baseline_packer: Optional[str],
               names: List[str], paths: List[str], package_dir: str,
               out_dir: str) -> List[Command]:
    """Every Windows contender for one payload. Each command's `reference`
    is the copy of its own Wine, the one its ratio is taken to."""
    os.makedirs(package_dir, exist_ok=True)
    found = []
    for build in builds:
        base = os.path.join(package_dir, "package-%s" % build.label)
        copy_name = "CopyFileW (%s)" % build.label

        def under_wine(command: Command) -> Command:
            command.argv = [build.loader] + command.argv
            command.reference = copy_name
            return command

        found.append(under_wine(stub_package(
            packer, build.stub, names, paths, base + ".exe", name="sfxstub %s" % build.label,
            note="checking the integrity record", role="stub-" + build.label)))
        found.append(under_wine(stub_package(
            packer, build.stub, names, paths, base + ".plain.exe", ["--no-integrity"],
            "sfxstub %s --no-integrity" % build.label, "plain layout: no checksums",
            "plain-" + build.label)))
        if build.baseline_stub:
            found.append(under_wine(stub_package(
                baseline_packer or packer, build.baseline_stub, names, paths,
                base + ".baseline.exe", [], "sfxstub %s (baseline build)" % build.label,
                "the build given with --baseline-windows", "baseline-" + build.label)))
        found.append(under_wine(Command(
            copy_name, [build.copy] + [wine_path(path) for path in paths], paths,
            "CopyFileW per file (copy_files.exe)", role="copy-" + build.label)))
        if build.nsis_target:
            nsis = nsis_package(build.nsis_target, paths, base + ".nsis.exe")
            found.append(under_wine(Command(
                "NSIS %s (SetCompress off)" % build.label,
                [nsis, "/S", "/D=" + wine_path(out_dir)], [nsis],
                "checks the CRC32 of the whole installer (its default)",
                role="nsis-" + build.label)))
    return found
