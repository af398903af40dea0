"""Where and with what the benchmark ran, for the report."""
import os
import platform
import subprocess
import sys
import time


def _first_line(argv) -> str:
    try:
        run = subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    except OSError:
        return "not found"
    lines = [line.strip() for line in run.stdout.splitlines() if line.strip()]
    return lines[0] if lines else "unknown"


def _cpu_model() -> str:
    with open("/proc/cpuinfo") as info:
        for line in info:
            if line.startswith("model name"):
                return line.split(":", 1)[1].strip()
    return platform.machine()


def _memory_gib() -> float:
    with open("/proc/meminfo") as info:
        for line in info:
            if line.startswith("MemTotal:"):
                return int(line.split()[1]) / (1 << 20)
    return 0.0


def _os_name() -> str:
    try:
        with open("/etc/os-release") as release:
            for line in release:
                if line.startswith("PRETTY_NAME="):
                    return line.split("=", 1)[1].strip().strip('"')
    except OSError:
        pass
    return platform.system()


def filesystem(directory: str) -> str:
    return _first_line(["findmnt", "-n", "-o", "FSTYPE", "-T", directory])


def wine32_route(loader: str) -> str:
    """How this machine ran 32-bit Wine, seen from a running 32-bit Wine
    process: where the kernel cannot run i386 programs,
    scripts/install-wine32.sh registers qemu-user for them with binfmt_misc,
    and the process's executable is then the emulator (a 64-bit program),
    which emulates every instruction of the i686 stub. Needs WINEPREFIX set."""
    # A console command that waits for a line on its input, so that the
    # process can be looked at while it runs.
    process = subprocess.Popen([loader, "cmd", "/c", "pause"], stdin=subprocess.PIPE,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    own = os.path.realpath(sys.executable)
    executable, elf_class = "", 0
    try:
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline and process.poll() is None:
            try:
                executable = os.readlink("/proc/%d/exe" % process.pid)
                with open("/proc/%d/exe" % process.pid, "rb") as image:
                    elf_class = image.read(5)[4]
            except (OSError, IndexError):
                executable = ""
            if executable and os.path.realpath(executable) != own:
                break
            time.sleep(0.05)
    finally:
        process.communicate(b"\n", timeout=60)
    if "qemu" in os.path.basename(executable):
        return "through qemu-user (%s), which emulates every instruction" % executable
    if elf_class == 1:
        return "directly: the kernel runs the i386 loader (%s) natively, no emulator" % executable
    return "by an unknown route (the loader's process ran %s)" % (executable or "nothing seen")


def vector_features() -> str:
    """The processor's vector extensions that the stub's checksum can use."""
    with open("/proc/cpuinfo") as info:
        for line in info:
            if line.startswith("flags"):
                flags = set(line.split(":", 1)[1].split())
                found = [f for f in ("sse2", "avx", "avx2", "avx512f") if f in flags]
                return ", ".join(found) if found else "none of sse2, avx, avx2"
    return "unknown"


def describe(work_dir: str) -> dict:
    return {
        "date": time.strftime("%Y-%m-%d %H:%M UTC", time.gmtime()),
        "machine": "%s, %d cores, %.0f GiB RAM" % (_cpu_model(), os.cpu_count() or 0, _memory_gib()),
        "system": "%s, Linux %s" % (_os_name(), platform.release()),
        "disk": filesystem(work_dir),
        "vector": vector_features(),
        "load": "%.2f" % os.getloadavg()[0],
        "tools": "; ".join([
            _first_line(["c++", "--version"]),
            _first_line(["hyperfine", "--version"]),
            _first_line(["cp", "--version"]),
            _first_line(["makeself", "--version"]),
            _first_line(["7z", "i"]).split(":")[0],
            _first_line(["unzipsfx", "-v"]).split(",")[0],
            _first_line(["/usr/lib/wine/wine64", "--version"]),
            "makensis " + _first_line(["makensis", "-VERSION"]),
        ]),
    }
