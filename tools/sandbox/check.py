"""The checker call: a program's output against the answer, by a checker in
testlib's convention."""
import os
import subprocess
import tempfile

from model.run import describe_signal
from model.verdict import Verdict
from model.verdict import message as verdict_message

# A checker's exit status in testlib's convention, as a verdict: a
# presentation error is a wrong answer; any other status, a death by a
# signal included, is the checker's failure and never the program's verdict.
CHECKER_VERDICTS = {0: Verdict.OK, 1: Verdict.WA, 2: Verdict.WA}


def check(checker, input_path, output, answer_path):
    """Runs the checker (testlib's convention) on output (bytes); returns
    (ok, message). A checker that fails raises RuntimeError."""
    with tempfile.NamedTemporaryFile(prefix="output.", delete=False) as f:
        f.write(output)
        out_path = f.name
    try:
        done = subprocess.run([checker, input_path, out_path, answer_path],
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=60)
    finally:
        os.unlink(out_path)
    said = done.stdout.decode(errors="replace").strip()
    status = done.returncode
    if status not in CHECKER_VERDICTS:
        ended = describe_signal(-status) if status < 0 else str(status)
        failed = verdict_message("checker failed", ended=ended)
        raise RuntimeError(verdict_message("last words", ended=failed, line=said) if said else failed)
    if status == 2:
        said = verdict_message("presentation error", said=said)
    return CHECKER_VERDICTS[status] == Verdict.OK, said
