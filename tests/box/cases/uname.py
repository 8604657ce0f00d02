# uname: the system's fields, always in the same order.
import os

from harness import case

USAGE = "usage: uname [-amnrsv]\n"
U = os.uname()

CASES = [
    case(["uname"], stdout=f"{U.sysname}\n"),
    case(["uname", "-s"], stdout=f"{U.sysname}\n"),
    case(["uname", "-n"], stdout=f"{U.nodename}\n"),
    case(["uname", "-r"], stdout=f"{U.release}\n"),
    case(["uname", "-v"], stdout=f"{U.version}\n"),
    case(["uname", "-m"], stdout=f"{U.machine}\n"),
    case(["uname", "-a"], stdout=f"{U.sysname} {U.nodename} {U.release} {U.version} {U.machine}\n"),
    # The order of the options changes nothing.
    case(["uname", "-mn"], stdout=f"{U.nodename} {U.machine}\n"),
    case(["uname", "-m", "-s", "-r"], stdout=f"{U.sysname} {U.release} {U.machine}\n"),
    case(["uname", "-as"], stdout=f"{U.sysname} {U.nodename} {U.release} {U.version} {U.machine}\n"),
    case(["uname", "-mmm"], stdout=f"{U.machine}\n"),
    case(["uname", "x"], stderr=USAGE, status=1),
    case(["uname", "-x"], stderr=USAGE, status=1),
    case(["uname", "-a", "x"], stderr=USAGE, status=1),
    case(["uname", "-a"], stdout_file="/dev/full", stderr="uname: ferror <stdout>: No space left on device\n",
         status=1),
]
