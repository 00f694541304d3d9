"""The project's folders and the options every command shares (not a
command itself)."""
import os

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TOOLS = os.path.join(ROOT, "tools")
BUILD = os.path.join(ROOT, "build")
PACKAGE = os.path.join(ROOT, "package")


def jobs():
    """Programs run at once by default: $JOBS, else every core."""
    return int(os.environ.get("JOBS") or 0) or os.cpu_count() or 2


def add_build(parser):
    parser.add_argument("--build", default=BUILD, help="the build folder (default build/)")


def add_package(parser):
    parser.add_argument("--package", default=PACKAGE,
                        help="the folder of the problems' packages (default package/)")


def add_jobs(parser, default=None):
    parser.add_argument("--jobs", type=int, default=jobs() if default is None else default,
                        help="programs run at once (default $JOBS, else every core)")


def add_common(parser, *names):
    """The options named ("build", "package", "jobs") on parser."""
    adders = {"build": add_build, "package": add_package, "jobs": add_jobs}
    for name in names:
        adders[name](parser)
