// Validates a .glb or .gltf with the Khronos glTF validator and prints one
// line per issue ("SEVERITY CODE POINTER: message") and a last line
// "errors E warnings W unused U". Usage: node validate_gltf.js VALIDATOR_MODULE FILE
'use strict';
const fs = require('fs');
const path = require('path');
const validator = require(process.argv[2]);
const file = process.argv[3];
const severities = ['ERROR', 'WARNING', 'INFO', 'HINT'];
validator
    .validateBytes(new Uint8Array(fs.readFileSync(file)), {
        uri: path.basename(file),
        maxIssues: 0,
        externalResourceFunction: (uri) => new Promise((resolve, reject) => {
            fs.readFile(path.resolve(path.dirname(file), decodeURIComponent(uri)),
                        (error, data) => error ? reject(error.toString()) : resolve(new Uint8Array(data)));
        }),
    })
    .then((report) => {
        let unused = 0;
        for (const issue of report.issues.messages) {
            if (issue.code === 'UNUSED_OBJECT')
                ++unused;
            console.log(`${severities[issue.severity]} ${issue.code} ${issue.pointer || ''}: ${issue.message}`);
        }
        console.log(`errors ${report.issues.numErrors} warnings ${report.issues.numWarnings} unused ${unused}`);
    })
    .catch((error) => {
        console.log(`cannot validate ${file}: ${error}`);
        process.exit(3);
    });
