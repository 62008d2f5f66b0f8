// Starts the JupyterLab that the browser suite's files share (scripts/browser_tests.sh):
//   node tests/browser/shared_lab.mjs INFO.json
// writes INFO.json (address, token, root, log) once the server answers and keeps it running
// until SIGTERM or SIGINT, then stops it with its kernels. Not a test file itself.
import { renameSync, writeFileSync } from 'node:fs';

import { JupyterLabServer } from './harness.mjs';

const infoPath = process.argv[2];
if (!infoPath) {
  console.error('usage: node tests/browser/shared_lab.mjs INFO.json');
  process.exit(2);
}

const server = new JupyterLabServer();
server.logPath = server.logPath.replace(/jupyter-lab-\d+\.log$/, 'jupyter-lab-shared.log');
let stopping = null;
const stop = () => {
  stopping ??= server.stop().then(
    () => process.exit(0),
    (err) => {
      console.error(`shared_lab: ${err.message}`);
      server.killNow();
      process.exit(1);
    }
  );
};
process.on('SIGTERM', stop);
process.on('SIGINT', stop);
process.once('exit', () => server.killNow());

try {
  await server.start();
} catch (err) {
  console.error(`shared_lab: ${err.message}`);
  server.killNow();
  process.exit(1);
}
const info = { port: server.port, token: server.token, rootDir: server.rootDir, logPath: server.logPath };
// written whole, then put in place: the reader never meets half a file
writeFileSync(`${infoPath}.part`, JSON.stringify(info));
renameSync(`${infoPath}.part`, infoPath);
// the server's exit (a crash) ends this process too, and so the suite's wait for it
server._exited.then((how) => {
  if (!stopping) {
    console.error(`shared_lab: jupyter lab exited (${JSON.stringify(how)}); see ${server.logPath}`);
    process.exit(1);
  }
});
